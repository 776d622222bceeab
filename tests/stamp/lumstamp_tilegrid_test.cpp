// The grid of --tile: for any turn and scale, the copies it lists are exactly those whose widened
// box meets the target, checked against the overlap's area found by clipping the two shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "lumstamp/TileGrid.h"

using namespace lumstamp;

namespace {

struct TPoint {
  double X, Y;
};

// The area that a convex polygon shares with a box: the polygon clipped by each of the box's sides.
double SharedArea(std::vector<TPoint> Polygon, const TBox& Box) {
  const auto Clip = [&](auto Inside, auto Cross) {
    std::vector<TPoint> Out;
    for (size_t I = 0; I < Polygon.size(); ++I) {
      const TPoint& P = Polygon[I];
      const TPoint& Q = Polygon[(I + 1) % Polygon.size()];
      if (Inside(P)) Out.push_back(P);
      if (Inside(P) != Inside(Q)) Out.push_back(Cross(P, Q));
    }
    Polygon = Out;
  };
  const auto AtX = [](double X) {
    return [X](TPoint P, TPoint Q) { return TPoint{X, P.Y + (X - P.X) * (Q.Y - P.Y) / (Q.X - P.X)}; };
  };
  const auto AtY = [](double Y) {
    return [Y](TPoint P, TPoint Q) { return TPoint{P.X + (Y - P.Y) * (Q.X - P.X) / (Q.Y - P.Y), Y}; };
  };
  Clip([&](TPoint P) { return P.X >= Box.Left; }, AtX(Box.Left));
  Clip([&](TPoint P) { return P.X <= Box.Right; }, AtX(Box.Right));
  Clip([&](TPoint P) { return P.Y >= Box.Top; }, AtY(Box.Top));
  Clip([&](TPoint P) { return P.Y <= Box.Bottom; }, AtY(Box.Bottom));
  double Twice = 0;
  for (size_t I = 0; I < Polygon.size(); ++I) {
    const TPoint& P = Polygon[I];
    const TPoint& Q = Polygon[(I + 1) % Polygon.size()];
    Twice += P.X * Q.Y - Q.X * P.Y;
  }
  return std::fabs(Twice) / 2;
}

TEST(TileGrid, ListsExactlyTheCopiesThatReachTheTargetAtAnyTurn) {
  const struct {
    double Width, Height;  // the target, from 0,0
  } Targets[] = {{800, 600}, {4000, 50}, {90, 1200}};
  for (const auto& Target : Targets) {
    for (const double Angle : {0.0, 17.0, 30.0, 45.0, 90.0, 133.0, -60.0, 180.0, 271.5}) {
      for (const double Scale : {1.0, 0.45, 2.5}) {
        SCOPED_TRACE(std::to_string(Target.Width) + "x" + std::to_string(Target.Height) + " turned " +
                     std::to_string(Angle) + " scaled " + std::to_string(Scale));
        // The mark turned about the target's centre, as the centre pivot does.
        const double Turn = Angle * M_PI / 180, C = std::cos(Turn) * Scale, S = std::sin(Turn) * Scale;
        TTileGrid Grid;
        Grid.Frame.M11 = float(C), Grid.Frame.M12 = float(S), Grid.Frame.M21 = float(-S), Grid.Frame.M22 = float(C);
        Grid.Frame.Dx = float(Target.Width / 2), Grid.Frame.Dy = float(Target.Height / 2);
        Grid.Frame.Bounds.X = -140, Grid.Frame.Bounds.Y = -35, Grid.Frame.Bounds.Width = 260;
        Grid.Frame.Bounds.Height = 60;
        Grid.PitchX = 300, Grid.PitchY = 110, Grid.Reach = 4;
        const TBox Box{0, 0, Target.Width, Target.Height};
        const std::vector<watermark::TMarkOffset> Listed = TileOffsets(Grid, Box);
        ASSERT_FALSE(Listed.empty());
        std::set<std::pair<long, long>> Cells;
        for (const auto& Offset : Listed) {
          const double Column = Offset.X / Grid.PitchX, Row = Offset.Y / Grid.PitchY;
          ASSERT_EQ(Column, std::round(Column));
          ASSERT_EQ(Row, std::round(Row));
          EXPECT_TRUE(Cells.insert({long(Column), long(Row)}).second) << "listed twice: " << Column << "," << Row;
        }
        EXPECT_TRUE(Cells.count({0, 0})) << "the mark itself";
        // Every copy of a wide neighbourhood: listed exactly when its widened box shares area with the target.
        const double Widen = Grid.Reach / Scale;
        for (long Row = -60; Row <= 60; ++Row)
          for (long Column = -40; Column <= 40; ++Column) {
            const double X = Column * Grid.PitchX, Y = Row * Grid.PitchY;
            const double L = Grid.Frame.Bounds.X + X - Widen, T = Grid.Frame.Bounds.Y + Y - Widen;
            const double R = L + Grid.Frame.Bounds.Width + 2 * Widen, B = T + Grid.Frame.Bounds.Height + 2 * Widen;
            std::vector<TPoint> Tile;
            for (const TPoint& P : {TPoint{L, T}, TPoint{R, T}, TPoint{R, B}, TPoint{L, B}})
              Tile.push_back({C * P.X - S * P.Y + Grid.Frame.Dx, S * P.X + C * P.Y + Grid.Frame.Dy});
            const double Area = SharedArea(Tile, Box);
            if (Cells.count({Column, Row}))
              EXPECT_GT(Area, 0) << "listed but outside: " << Column << "," << Row;
            else
              EXPECT_EQ(Area, 0) << "touches but not listed: " << Column << "," << Row;
          }
      }
    }
  }
}

TEST(TileGrid, ListsNothingForAMarkWithoutExtentAndStopsAtTheLimit) {
  TTileGrid Grid;
  Grid.Frame.Bounds.Width = 0, Grid.Frame.Bounds.Height = 0;
  Grid.PitchX = 10, Grid.PitchY = 10;
  EXPECT_TRUE(TileOffsets(Grid, {0, 0, 100, 100}).empty());
  Grid.Frame.Bounds.Width = 5, Grid.Frame.Bounds.Height = 5;
  // Ten across and ten down meet the target (the eleventh would start at 100).
  EXPECT_EQ(TileOffsets(Grid, {0.5, 0.5, 99, 99}).size(), 100u);
  EXPECT_EQ(TileOffsets(Grid, {0.5, 0.5, 99, 99}, 37).size(), 37u);
  EXPECT_TRUE(TileOffsets(Grid, {0, 0, 0, 100}).empty());
}

}  // namespace
