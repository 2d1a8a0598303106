#pragma once
// The surface of the liquid at render resolution, from the full-resolution
// water map (WaterDropsLayout.h): the water map resampled with a noise wobble
// of its edges, cut by the selection, turned by a distance transform into a
// quarter-circle profile of radius K standing on every rim, smoothed, and
// scaled to render pixels; beside it the depth of every wet pixel below the
// rim.
//
// T is unsigned char (maximum 255) or unsigned short (maximum 32768). K, the
// quarter drop size in render pixels, is the profile's radius and the
// greatest height; callers pass K > 0.
//
// Threads: as WaterDropsLayout.h (`threads` > 1 splits the row passes, the
// distance transform and the blur, with the one-thread results).

#include "effects/framework/core/AbortTester.h"
#include "image/core/ProgressUpdateSink.h"
#include "image/core/SingleChannelImage.h"

#include <cstdint>

namespace didora::waterdrops {

/// Fills `renderMap` (R) from `waterMap` (W): sx = (width of W - 1) /
/// (width of R - 1) (0.5 when R is one pixel wide), sy likewise; every pixel
/// (x, y) of R maps to X = (x - R.left) sx + W.left, Y likewise; a noise field
/// (cell 0.5 D, amplitude A = 0.1 D 0.01 clumping, seed + 1, quintic fade)
/// moves that point by (its value at (X, Y), its lattice value at (X + 50000,
/// Y + 21000) clamped to -A..A), and R takes W's bilinear sample there (0
/// beyond W). Progress: `from` at the start, `to` at the end.
template <typename T>
void ResampleWaterMap(const SingleChannelImage<T>& waterMap, SingleChannelImage<T>& renderMap, float dropSize,
                      int32_t clumping, int32_t seed, AbortTester& abort, ProgressUpdateSink* progress, double from,
                      double to, int threads);

/// Every pixel v of `renderMap` becomes (v x m) / max, m the mask at the same
/// position (0 outside it).
template <typename T>
void MaskWaterMap(SingleChannelImage<T>& renderMap, const SingleChannelImage<T>& mask, AbortTester& abort, int threads);

/// The height profile (0..1) and the edge depth of every pixel of `height`'s
/// rectangle (which `edge` shares) from the distance d to the half-water
/// level of `renderMap` (negative on the wet side), up to K: with the contour
/// moved outward by `edgeOffset`, t = d - edgeOffset; t > 0 or unreached and
/// dry gives height 0 and depth 0; otherwise depth c = -t, e = clamp(c / K,
/// 0, 1), height = clamp(sqrt(1 - (e - 1)^2), 0, 1); unreached wet pixels
/// get height 1 and depth K. Single precision.
template <typename T>
void ShapeWater(const SingleChannelImage<T>& renderMap, float K, float edgeOffset, SingleChannelImage<float>& height,
                SingleChannelImage<float>& edge, AbortTester& abort, ProgressUpdateSink* progress, double from,
                double to, int threads);

/// Smooths the profile toward its blur (sigma 0.1 K) with the weight of the
/// bias curve through (0, 0), (0.15, 0.5), (1, 1) at clamp(depth / K, 0, 1),
/// then scales it by K: heights in render pixels, 0 at the rim, up to K.
void SmoothWater(SingleChannelImage<float>& height, const SingleChannelImage<float>& edge, float K, AbortTester& abort,
                 ProgressUpdateSink* progress, double from, double to, int threads);

extern template void ResampleWaterMap<unsigned char>(const SingleChannelImage<unsigned char>&,
                                                     SingleChannelImage<unsigned char>&, float, int32_t, int32_t,
                                                     AbortTester&, ProgressUpdateSink*, double, double, int);
extern template void ResampleWaterMap<unsigned short>(const SingleChannelImage<unsigned short>&,
                                                      SingleChannelImage<unsigned short>&, float, int32_t, int32_t,
                                                      AbortTester&, ProgressUpdateSink*, double, double, int);
extern template void MaskWaterMap<unsigned char>(SingleChannelImage<unsigned char>&,
                                                 const SingleChannelImage<unsigned char>&, AbortTester&, int);
extern template void MaskWaterMap<unsigned short>(SingleChannelImage<unsigned short>&,
                                                  const SingleChannelImage<unsigned short>&, AbortTester&, int);
extern template void ShapeWater<unsigned char>(const SingleChannelImage<unsigned char>&, float, float,
                                               SingleChannelImage<float>&, SingleChannelImage<float>&, AbortTester&,
                                               ProgressUpdateSink*, double, double, int);
extern template void ShapeWater<unsigned short>(const SingleChannelImage<unsigned short>&, float, float,
                                                SingleChannelImage<float>&, SingleChannelImage<float>&, AbortTester&,
                                                ProgressUpdateSink*, double, double, int);

} // namespace didora::waterdrops
