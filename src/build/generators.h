// Layout generators: the areas a mine plan is made of, from a few numbers.
//
// Entries and crosscuts over an area: entries of width `entryWidth` run in
// the direction `angleDeg` (counter-clockwise from the X axis), their centre
// lines `pillarWidth` apart; crosscuts of width `crosscutWidth` cross them,
// centre lines `pillarLength` apart; `origin` lies on an entry's and a
// crosscut's centre line.  An element centre is in an entry when it lies in
// [line - width/2, line + width/2) across it.  What is not an entry or a
// crosscut is pillar; the pillars whose drawn rectangle lies wholly in the
// area are kept for the drawn-versus-rasterised comparison.
//
// A longwall panel: the panel's span across the face is [across0, across1];
// it was started at `start` and the face is now at `face`, advancing in the
// direction `direction` ("east", "west", "north" or "south").  The strip
// within `gobBehind` of the face is open (mined out); everything from the
// start to there has caved and becomes the gob material.
#pragma once

#include "build/description.h"

namespace tavisk::build {

struct EntriesLayout {
    RegionPtr area;
    double entryWidth = 0, crosscutWidth = 0;
    double pillarLength = 0, pillarWidth = 0; // centre distances
    double angleDeg = 0;
    Point origin;
};
// Fills the change's parts (one mined part), its area and its drawn pillars.
void MakeEntries(const EntriesLayout& layout, Change& change);

struct LongwallLayout {
    double start = 0, face = 0;
    double across0 = 0, across1 = 0;
    std::string direction = "east";
    int gob = 0;
    double gobBehind = 0;
};
void MakeLongwall(const LongwallLayout& layout, Change& change);

} // namespace tavisk::build
