/*
 * Turns the dynamics settings into a level curve in dB and looks levels up on it. DynCurveBuild
 * lays two lines through the threshold point and fits a circle that touches both. DynCurveEval
 * works from the stored points, directions and radius alone, so the build has to run first, and
 * again after a settings change.
 */
#include "engine/effects/DynCurve.h"

#include <cmath>

namespace
{

DynCurvePoint UnitDirection(float slopeInverse)
{
    // Direction of slope 1/r for the curve's ratio r; r == 0 is a vertical segment.
    if (slopeInverse == 0.0f)
        return {0.0f, 1.0f};
    const float dx = 1.0f;
    const float dy = 1.0f / slopeInverse;
    const float length = std::sqrt(dx * dx + dy * dy);
    return {dx / length, dy / length};
}

} // namespace

void DynCurveBuild(const DynCurveSettings& settings, DynCurve* out)
{
    if (out == nullptr)
        return;
    const float r = settings.ratio;
    const float knee = settings.knee > 0.0f ? settings.knee : 0.0f;
    const DynCurvePoint ratioDir = UnitDirection(r);
    const float diagonal = 1.0f / std::sqrt(2.0f);
    const DynCurvePoint unityDir = {diagonal, diagonal};

    if (r <= 1.0f)
    {
        out->lowerDir = ratioDir;
        out->upperDir = unityDir;
    }
    else
    {
        out->lowerDir = unityDir;
        out->upperDir = ratioDir;
    }

    // Ratio 4 at a threshold of -20 dB gives (0.25 - 1) x -20 = 15 dB, so with no output gain the
    // upper line returns to 0 dB out at 0 dB in: -20 + 15 + 20 / 4.
    const float makeupOffset =
        (r > 1.0f && settings.makeup != 0) ? (1.0f / r - 1.0f) * settings.threshold : 0.0f;
    out->x0 = settings.threshold;
    out->y0 = settings.threshold + makeupOffset + settings.outputGain;

    const DynCurvePoint& lower = out->lowerDir;
    const DynCurvePoint& upper = out->upperDir;
    out->lowerKnee = {out->x0 - knee * lower.x, out->y0 - knee * lower.y};
    out->upperKnee = {out->x0 + knee * upper.x, out->y0 + knee * upper.y};
    out->centre = out->lowerKnee;
    out->radius = 0.0f;

    const float w = upper.x * lower.y - lower.x * upper.y;
    if (std::fabs(w) < 1e-6f)
    {
        // Parallel segments (ratio 1): a straight line, no arc.
        out->lowerKnee = {out->x0, out->y0};
        out->upperKnee = {out->x0, out->y0};
        out->centre = out->lowerKnee;
        return;
    }
    // The centre lies on the normal of the lower line at lowerKnee; d is how far along it the
    // normal of the upper line at upperKnee crosses.
    const float d =
        ((out->upperKnee.y - out->lowerKnee.y) * upper.y + (out->upperKnee.x - out->lowerKnee.x) * upper.x) /
        w;
    out->centre = {out->lowerKnee.x + d * lower.y, out->lowerKnee.y - d * lower.x};
    const float cx = out->centre.x - out->lowerKnee.x;
    const float cy = out->centre.y - out->lowerKnee.y;
    out->radius = std::sqrt(cx * cx + cy * cy);
}

float DynCurveEval(const DynCurve* curve, float xDb)
{
    if (xDb < curve->lowerKnee.x)
    {
        if (curve->lowerDir.x == 0.0f)
            return -96.0f;
        return curve->lowerKnee.y + (xDb - curve->lowerKnee.x) * curve->lowerDir.y / curve->lowerDir.x;
    }
    // upperDir.x cannot be 0 here, as the upper line has slope 1 or, above ratio 1, 1/r. With knee
    // 0 both knee points coincide and no level reaches the arc.
    if (xDb >= curve->upperKnee.x)
        return curve->upperKnee.y + (xDb - curve->upperKnee.x) * curve->upperDir.y / curve->upperDir.x;
    const float dx = xDb - curve->centre.x;
    const float under = curve->radius * curve->radius - dx * dx;
    // Rounding can push the root's argument a hair below zero at the arc's ends.
    return curve->centre.y + std::sqrt(under > 0.0f ? under : 0.0f);
}
