// Which copies of the mark in a turned grid touch a rectangle: the rectangle taken back into the
// mark's frame, and the copies of each row that meet it there.
#include "lumstamp/TileGrid.h"

#include <algorithm>
#include <cmath>

namespace lumstamp {

namespace {

struct TPoint {
  double X, Y;
};

// The mark's frame to the image.
TPoint ToImage(const watermark::TMarkFrame& F, double X, double Y) {
  return {F.M11 * X + F.M21 * Y + F.Dx, F.M12 * X + F.M22 * Y + F.Dy};
}

// How many image pixels one unit of the mark's frame is, at least (the map turns and scales alike
// in both directions, but a skew is allowed for).
double SmallestStretch(const watermark::TMarkFrame& F) {
  const double A = F.M11, B = F.M21, C = F.M12, D = F.M22;
  // The smaller singular value of [A B; C D].
  const double Sum = A * A + B * B + C * C + D * D;
  const double Det = std::fabs(A * D - B * C);
  const double Root = std::sqrt(std::max(0.0, Sum * Sum / 4 - Det * Det));
  return std::sqrt(std::max(0.0, Sum / 2 - Root));
}

// The copy at Offset in its own frame, widened so that its image covers the reach.
TBox TileInFrame(const TTileGrid& Grid, double Widen, double X, double Y) {
  const gdip::GpRectF& B = Grid.Frame.Bounds;
  return {B.X + X - Widen, B.Y + Y - Widen, B.X + B.Width + X + Widen, B.Y + B.Height + Y + Widen};
}

// The extent of the four corners along an axis.
void Project(const TPoint (&Corners)[4], double AxisX, double AxisY, double& Low, double& High) {
  Low = High = Corners[0].X * AxisX + Corners[0].Y * AxisY;
  for (const TPoint& P : Corners) {
    const double Along = P.X * AxisX + P.Y * AxisY;
    Low = std::min(Low, Along), High = std::max(High, Along);
  }
}

// The horizontal extent of the part of a convex quadrilateral between two heights; false when none.
bool ExtentBetween(const TPoint (&Quad)[4], double Top, double Bottom, double& Left, double& Right) {
  Left = HUGE_VAL, Right = -HUGE_VAL;
  const auto Take = [&](double X) { Left = std::min(Left, X), Right = std::max(Right, X); };
  for (int I = 0; I < 4; ++I) {
    const TPoint& P = Quad[I];
    const TPoint& Q = Quad[(I + 1) % 4];
    if (P.Y >= Top && P.Y <= Bottom) Take(P.X);
    for (const double Height : {Top, Bottom})
      if ((P.Y - Height) * (Q.Y - Height) < 0) Take(P.X + (Height - P.Y) * (Q.X - P.X) / (Q.Y - P.Y));
  }
  return Left <= Right;
}

void Corners(const TTileGrid& Grid, const TBox& InFrame, TPoint (&Out)[4]) {
  Out[0] = ToImage(Grid.Frame, InFrame.Left, InFrame.Top);
  Out[1] = ToImage(Grid.Frame, InFrame.Right, InFrame.Top);
  Out[2] = ToImage(Grid.Frame, InFrame.Right, InFrame.Bottom);
  Out[3] = ToImage(Grid.Frame, InFrame.Left, InFrame.Bottom);
}

}  // namespace

std::vector<watermark::TMarkOffset> TileOffsets(const TTileGrid& Grid, const TBox& Target, size_t Limit) {
  std::vector<watermark::TMarkOffset> Offsets;
  const watermark::TMarkFrame& F = Grid.Frame;
  const double Det = double(F.M11) * F.M22 - double(F.M21) * F.M12;
  const double Stretch = SmallestStretch(F);
  if (Target.Empty() || !(Grid.PitchX > 0) || !(Grid.PitchY > 0) || !(Stretch > 0) || Det == 0 ||
      !(F.Bounds.Width > 0 || F.Bounds.Height > 0))
    return Offsets;
  const double Widen = Grid.Reach / Stretch;

  // The target taken back into the mark's frame: only copies within its bounds can touch it.
  const auto ToFrame = [&](double X, double Y) {
    const double U = X - F.Dx, V = Y - F.Dy;
    return TPoint{(F.M22 * U - F.M21 * V) / Det, (F.M11 * V - F.M12 * U) / Det};
  };
  const TPoint Back[4] = {ToFrame(Target.Left, Target.Top), ToFrame(Target.Right, Target.Top),
                          ToFrame(Target.Right, Target.Bottom), ToFrame(Target.Left, Target.Bottom)};
  double Left, Right, Top, Bottom;
  Project(Back, 0, 1, Top, Bottom);
  // Row by row, the copies whose box in the frame meets the target's: exact, as both are convex.
  const TBox Mark = TileInFrame(Grid, Widen, 0, 0);
  const double FirstRow = std::ceil((Top - Mark.Bottom) / Grid.PitchY);
  const double LastRow = std::floor((Bottom - Mark.Top) / Grid.PitchY);
  for (double Row = FirstRow; Row <= LastRow; ++Row) {
    const double Y = Row * Grid.PitchY;
    if (!ExtentBetween(Back, Y + Mark.Top, Y + Mark.Bottom, Left, Right)) continue;
    const double FirstColumn = std::ceil((Left - Mark.Right) / Grid.PitchX);
    const double LastColumn = std::floor((Right - Mark.Left) / Grid.PitchX);
    for (double Column = FirstColumn; Column <= LastColumn; ++Column) {
      if (Offsets.size() == Limit) return Offsets;
      Offsets.push_back({static_cast<float>(Column * Grid.PitchX), static_cast<float>(Y)});
    }
  }
  return Offsets;
}

TBox TileBounds(const TTileGrid& Grid, const watermark::TMarkOffset& Offset) {
  const double Stretch = SmallestStretch(Grid.Frame);
  TPoint Tile[4];
  Corners(Grid, TileInFrame(Grid, Stretch > 0 ? Grid.Reach / Stretch : 0, Offset.X, Offset.Y), Tile);
  TBox Box;
  Project(Tile, 1, 0, Box.Left, Box.Right);
  Project(Tile, 0, 1, Box.Top, Box.Bottom);
  return Box;
}

}  // namespace lumstamp
