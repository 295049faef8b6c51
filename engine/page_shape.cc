#include "engine/page_shape.h"

int PageHeight = kDefaultPageRows;
int PageColumns = kDefaultPageColumns;
int64_t RowsTouched = 0;
