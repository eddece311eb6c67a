#include "disc/nero_image.h"

#include <gtest/gtest.h>

namespace bq {
namespace {
}  // namespace
}  // namespace bq
