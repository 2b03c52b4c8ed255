#pragma once
// Dual pictures are split in the codec layer, which the offline export shares.
#include "codec/dual_picture.h"
