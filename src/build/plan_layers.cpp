#include "build/plan_layers.h"

#include "build/gdal_module.h"

namespace tavisk::build {

std::vector<std::string> PlanLayerNames(const std::string& path)
{
    return Gdal().planLayerNames(path);
}

PlanFeatures ReadPlanLayer(const std::string& path, const std::string& layerName, const Transform& transform,
                           const std::string& where)
{
    PlanFeatures out = Gdal().readPlanLayer(path, layerName, where);
    for (Polygon& area : out.areas)
        for (Ring& ring : area.rings)
            for (Point& p : ring) p = transform.Apply(p);
    for (Ring& line : out.lines)
        for (Point& p : line) p = transform.Apply(p);
    return out;
}

} // namespace tavisk::build
