// Everything of the metadata model: include this one header.
#pragma once

#include "zumra_classification.hpp"
#include "zumra_common.hpp"
#include "zumra_detection.hpp"
#include "zumra_landmarks.hpp"
#include "zumra_main_object.hpp"
#include "zumra_masks.hpp"
#include "zumra_matrix.hpp"
#include "zumra_object.hpp"
#include "zumra_roi.hpp"
#include "zumra_tensor.hpp"
#include "zumra_tile_roi.hpp"
#include "zumra_types.hpp"
#include "zumra_unique_id.hpp"
#include "zumra_user_meta.hpp"
