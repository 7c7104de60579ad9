#!/usr/bin/python3
"""Draws the plan and the ground surface of an invented mine, for the example
built from a CAD plan and a DEM (mine_from_plan.toml).

plan.dxf, in the mine's own grid coordinates (metres, easting 5000 m and
northing 8000 m at the south-west corner of the workings):
  * layer "mains": the centre lines of three main entries running east, 30 m
    apart, with crosscuts every 40 m (open polylines; the description buffers
    them to 6 m entries);
  * layer "panel-1": the centre lines of a room-and-pillar panel's entries and
    crosscuts north of the mains, on 24 m centres (open polylines);
  * layer "panel-1-retreat": the part of panel 1 whose pillars are taken on
    retreat (a closed polyline, an area).
dem.tif, a GeoTIFF in model coordinates (metres, the model grid's origin at
the plan's (5000, 8000)): a ridge running north-east over the panel, ground
at 300 m to 345 m.

Needs Debian's python3-gdal.  Run: /usr/bin/python3 examples/mine-from-plan/draw_plan.py
"""
import math
import os
import struct

from osgeo import gdal, ogr

HERE = os.path.dirname(os.path.abspath(__file__))
E0, N0 = 5000.0, 8000.0


def line(layer, cad_layer, points):
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetField("Layer", cad_layer)
    geometry = ogr.Geometry(ogr.wkbLineString)
    for x, y in points:
        geometry.AddPoint_2D(E0 + x, N0 + y)
    feature.SetGeometry(geometry)
    layer.CreateFeature(feature)


def draw_plan(path):
    if os.path.exists(path):
        os.remove(path)
    ds = ogr.GetDriverByName("DXF").CreateDataSource(path)
    layer = ds.CreateLayer("entities")
    # Mains: three entries at y = 30, 60, 90 from x = 0 to 360, crosscuts every 40 m.
    for y in (30, 60, 90):
        line(layer, "mains", [(0, y), (360, y)])
    for x in range(20, 361, 40):
        line(layer, "mains", [(x, 30), (x, 90)])
    # Panel 1: entries running north from the mains, on 24 m centres.
    for x in range(60, 301, 24):
        line(layer, "panel-1", [(x, 90), (x, 258)])
    for y in range(114, 259, 24):
        line(layer, "panel-1", [(60, y), (300, y)])
    # The retreat area: the north half of panel 1 (a closed polyline).
    line(layer, "panel-1-retreat", [(57, 186), (303, 186), (303, 261), (57, 261), (57, 186)])
    ds = None
    set_drawing_units(path, 6)


def set_drawing_units(path, code):
    """GDAL's DXF header declares inches ($INSUNITS 1); the plan is in metres (6)."""
    with open(path) as f:
        lines = f.read().split("\n")
    at = [i for i, text in enumerate(lines) if text.strip() == "$INSUNITS"][0]
    assert lines[at + 1].strip() == "70"
    lines[at + 2] = "%6d" % code
    with open(path, "w") as f:
        f.write("\n".join(lines))


def draw_dem(path):
    nx, ny, cell = 60, 45, 10.0
    x0, y0 = -120.0, -100.0
    ds = gdal.GetDriverByName("GTiff").Create(path, nx, ny, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((x0, cell, 0, y0 + ny * cell, 0, -cell))
    band = ds.GetRasterBand(1)
    rows = []
    for r in range(ny):
        y = y0 + ny * cell - (r + 0.5) * cell
        row = []
        for c in range(nx):
            x = x0 + (c + 0.5) * cell
            d = (x - y - 20.0) / math.sqrt(2.0)  # distance from the ridge line
            row.append(300.0 + 45.0 * math.exp(-d * d / (2 * 90.0 ** 2)))
        rows.append(row)
    band.WriteRaster(0, 0, nx, ny, struct.pack("%df" % (nx * ny), *[v for row in rows for v in row]),
                     buf_type=gdal.GDT_Float32)
    ds = None


if __name__ == "__main__":
    draw_plan(os.path.join(HERE, "plan.dxf"))
    draw_dem(os.path.join(HERE, "dem.tif"))
    print("wrote plan.dxf and dem.tif in", os.path.relpath(HERE))
