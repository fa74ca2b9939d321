// The helper functions of namespace zumra_common: queries and edits of a region's sub-objects.
#pragma once

#include "zumra_common_edits.hpp"
#include "zumra_common_queries.hpp"
