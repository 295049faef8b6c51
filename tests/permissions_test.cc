// Who may read an output and what it may replace, as pure functions of
// plain facts: no file system and no root needed.

#include "platform/permissions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr gid_t kInputGroup = 100;
constexpr gid_t kOtherGroup = 200;
constexpr mode_t kBoth = S_IRGRP | S_IROTH;

struct Way {
  bool throughLink = false;
  bool beside = true;
  bool foldersKnown = true;
};
constexpr Way kBeside{};
constexpr Way kElsewhere{.beside = false};
constexpr Way kLink{.throughLink = true};
constexpr Way kUnknownWay{.beside = false, .foldersKnown = false};

ReaderFacts Facts(mode_t mode, bool accessList, Way way, std::vector<FolderFacts> folders) {
  ReaderFacts facts;
  facts.inputMode = mode;
  facts.inputGroup = kInputGroup;
  facts.inputAccessList = accessList;
  facts.throughLink = way.throughLink;
  facts.beside = way.beside;
  facts.foldersKnown = way.foldersKnown;
  facts.folders = std::move(folders);
  return facts;
}

const std::vector<FolderFacts> kOpenWay = {{0755, 0, false}, {01777, 0, false}};

}  // namespace

TEST(Permissions, AnOutputsReaders) {
  struct ReadersCase {
    const char* name;
    mode_t mode;
    bool accessList;
    Way way;
    std::vector<FolderFacts> folders;
    gid_t outputGroup;
    mode_t readers;
  };
  const ReadersCase cases[] = {
      {"public", 0644, false, kBeside, kOpenWay, kInputGroup, kBoth},
      {"public, another group", 0644, false, kBeside, kOpenWay, kOtherGroup, kBoth},
      {"owner only", 0600, false, kBeside, kOpenWay, kInputGroup, 0},
      {"its group", 0640, false, kBeside, kOpenWay, kInputGroup, S_IRGRP},
      {"its group, output of another", 0640, false, kBeside, kOpenWay, kOtherGroup, 0},
      {"all but its group", 0604, false, kBeside, kOpenWay, kInputGroup, S_IROTH},
      {"all but its group, output of another", 0604, false, kBeside, kOpenWay, kOtherGroup, 0},
      {"group not yet known", 0640, false, kBeside, kOpenWay, kAnotherGroup, 0},
      {"an access list", 0644, true, kBeside, kOpenWay, kInputGroup, 0},
      {"a private folder, beside", 0644, false, kBeside, {{0700, 0, false}}, kInputGroup, kBoth},
      {"a private folder, elsewhere", 0644, false, kElsewhere, {{0700, 0, false}}, kInputGroup, 0},
      {"a private folder, through a link", 0644, false, kLink, {{0755, 0, false}, {0700, 0, false}}, kInputGroup, 0},
      {"an open way, elsewhere", 0644, false, kElsewhere, kOpenWay, kInputGroup, kBoth},
      {"an open way, through a link", 0644, false, kLink, kOpenWay, kInputGroup, kBoth},
      {"a folder of the input's group", 0644, false, kLink, {{0750, kInputGroup, false}}, kInputGroup, S_IRGRP},
      {"a folder of another group", 0644, false, kLink, {{0750, kOtherGroup, false}}, kInputGroup, 0},
      {"a folder of another group, searchable by all", 0644, false, kLink, {{0711, kOtherGroup, false}}, kInputGroup, kBoth},
      {"a folder that lets only others through", 0644, false, kElsewhere, {{0701, kInputGroup, false}}, kInputGroup, 0},
      {"a folder with an access list", 0644, false, kLink, {{0755, 0, true}}, kInputGroup, 0},
      {"a folder with an access list, beside", 0644, false, kBeside, {{0755, 0, true}}, kInputGroup, kBoth},
      {"a way that cannot be told", 0644, false, kUnknownWay, {}, kInputGroup, 0},
  };
  for (const ReadersCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutputReadBits(Facts(c.mode, c.accessList, c.way, c.folders), c.outputGroup), c.readers);
  }
}

// A mirrored folder, under the same rule: the input folder stands for the
// input, the folders from "/" down to it (itself last) for its way.
TEST(Permissions, AMirroredFoldersMode) {
  struct FolderCase {
    const char* name;
    mode_t mode;  // of the input folder
    bool accessList;
    Way way;
    std::vector<FolderFacts> folders;
    gid_t mirrorGroup;
    mode_t umask;
    mode_t result;
  };
  auto way = [](mode_t above, mode_t self) { return std::vector<FolderFacts>{{above, 0, false}, {self, kInputGroup, false}}; };
  const FolderCase cases[] = {
      {"public", 0755, false, kElsewhere, way(0755, 0755), kInputGroup, 022, 0755},
      {"public, umask 027", 0755, false, kElsewhere, way(0755, 0755), kInputGroup, 027, 0750},
      {"public, umask 002", 0775, false, kElsewhere, way(0755, 0775), kInputGroup, 002, 0775},
      {"public, another group", 0755, false, kElsewhere, way(0755, 0755), kOtherGroup, 022, 0755},
      {"private", 0700, false, kElsewhere, way(0755, 0700), kInputGroup, 022, 0700},
      {"search only", 0711, false, kElsewhere, way(0755, 0711), kInputGroup, 022, 0700},
      {"search only, umask 002", 0711, false, kElsewhere, way(0755, 0711), kInputGroup, 002, 0720},
      {"listed but not searched by others", 0744, false, kElsewhere, way(0755, 0744), kInputGroup, 022, 0700},
      {"its group", 0750, false, kElsewhere, way(0755, 0750), kInputGroup, 022, 0750},
      {"its group, a mirror of another", 0750, false, kElsewhere, way(0755, 0750), kOtherGroup, 022, 0700},
      {"its group, the mirror's not yet known", 0750, false, kElsewhere, way(0755, 0750), kAnotherGroup, 022, 0700},
      {"a private folder above it", 0755, false, kElsewhere, way(0700, 0755), kInputGroup, 022, 0700},
      {"a search-only folder above it", 0755, false, kElsewhere, way(0711, 0755), kInputGroup, 022, 0755},
      {"an access list", 0755, true, kElsewhere, way(0755, 0755), kInputGroup, 022, 0700},
      {"an access list above it", 0755, false, kElsewhere, {{0755, 0, true}, {0755, kInputGroup, false}}, kInputGroup,
       022, 0700},
      {"a way that cannot be told", 0755, false, kUnknownWay, {}, kInputGroup, 022, 0700},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MirrorFolderMode(Facts(c.mode, c.accessList, c.way, c.folders), c.mirrorGroup, c.umask), c.result);
  }
}

TEST(Permissions, WhatMayBeWrittenAndReplaced) {
  RunningUser root;
  root.user = 0;
  root.groups = {0};
  RunningUser alice;
  alice.user = 1000;
  alice.groups = {1000, 50};
  auto file = [](mode_t mode, uid_t owner, gid_t group, nlink_t links = 1) {
    struct stat info{};
    info.st_mode = S_IFREG | mode;
    info.st_uid = owner;
    info.st_gid = group;
    info.st_nlink = links;
    return info;
  };
  struct WriteCase { const char* name; const RunningUser* user; struct stat file; bool mayWrite; };
  const WriteCase writes[] = {
      {"root, someone's", &root, file(0644, 1000, 1000), true},
      {"root, read-only", &root, file(0444, 0, 0), false},
      {"own", &alice, file(0644, 1000, 1000), true},
      {"own read-only", &alice, file(0444, 1000, 1000), false},
      {"a group of hers", &alice, file(0664, 2000, 50), true},
      {"a group of hers, no group write", &alice, file(0646, 2000, 50), false},
      {"another's, writable by all", &alice, file(0666, 2000, 2000), true},
      {"another's", &alice, file(0644, 2000, 2000), false},
  };
  for (const WriteCase& c : writes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MayWrite(c.file, *c.user), c.mayWrite);
  }

  constexpr uid_t kBob = 2000;
  ReaderFacts bobs;
  bobs.entryOwner = kBob;
  bobs.inputOwner = kBob;
  ReaderFacts bobsLinkToAlices = bobs;
  bobsLinkToAlices.inputOwner = 1000;
  struct StickyCase { const char* name; struct stat existing; const ReaderFacts* input; bool replaced; };
  const StickyCase sticky[] = {
      {"the running user's", file(0644, 0, 0), &bobs, true},
      {"the input's owner's", file(0644, kBob, 0), &bobs, true},
      {"another's", file(0644, 1000, 0), &bobs, false},
      {"the link target's owner's, not the link's", file(0644, 1000, 0), &bobsLinkToAlices, false},
  };
  for (const StickyCase& c : sticky) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StickyAllowsReplacing(c.existing, root, *c.input), c.replaced);
  }

  alice.umask = 027;
  struct ModeCase { const char* name; std::optional<struct stat> existing; mode_t mode; };
  struct stat link = file(0777, 1000, 1000);
  link.st_mode = S_IFLNK | 0777;
  const ModeCase modes[] = {
      {"new", std::nullopt, 0640},
      {"own: its read and write bits", file(06755, 1000, 1000), 0644},
      {"another's", file(0666, 2000, 2000), 0640},
      {"own, with another name", file(0666, 1000, 1000, 2), 0640},
      {"a link", link, 0640},
  };
  for (const ModeCase& c : modes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutputModeOver(c.existing ? &*c.existing : nullptr, alice), c.mode);
  }
}

// The access list is read only where it may matter: for every mode where
// it may not, the readers are the same with and without one, on every way
// to the file; and the rule does not skip the list where it does matter.
TEST(Permissions, AnAccessListIsReadOnlyWhereItMayMatter) {
  const Way ways[] = {kBeside, kElsewhere, kLink};
  for (mode_t mode = 0; mode <= 0777; mode++) {
    for (const Way& way : ways) {
      for (gid_t group : {kInputGroup, kOtherGroup}) {
        const mode_t without = OutputReadBits(Facts(mode, false, way, kOpenWay), group);
        const mode_t with = OutputReadBits(Facts(mode, true, way, kOpenWay), group);
        if (!AccessListMayMatter(mode)) {
          EXPECT_EQ(with, without) << std::oct << mode;
        }
      }
    }
    for (mode_t folder = 0; folder <= 0777; folder++) {
      if (FolderAccessListMayMatter(folder)) continue;
      const std::vector<FolderFacts> plain = {{0755, 0, false}, {folder, kInputGroup, false}};
      const std::vector<FolderFacts> listed = {{0755, 0, false}, {folder, kInputGroup, true}};
      EXPECT_EQ(OutputReadBits(Facts(mode, false, kElsewhere, listed), kInputGroup),
                OutputReadBits(Facts(mode, false, kElsewhere, plain), kInputGroup))
          << std::oct << mode << " in " << folder;
    }
  }
  EXPECT_NE(OutputReadBits(Facts(0644, true, kBeside, kOpenWay), kInputGroup), kBoth);
  EXPECT_TRUE(AccessListMayMatter(0644));
  EXPECT_TRUE(AccessListMayMatter(0604));
  EXPECT_TRUE(FolderAccessListMayMatter(0711));
  EXPECT_TRUE(FolderAccessListMayMatter(0710));
}
