// Each step in plain English, with the routines' names and their numbers.
#include "explain/describe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "coprocessor/reals.h"

namespace explain {

using coprocessor::Extended;

namespace {

// Negative numbers take the minus sign, as the operators do.
std::string withMinus(std::string text) {
  // Only a leading hyphen changes: "-12" gets the minus sign, while the exponent in "1e-05" keeps
  // its hyphen. The result is for reading and can no longer be parsed as a number.
  if (!text.empty() && text[0] == '-') text.replace(0, 1, "−");
  return text;
}

std::string number(long long value) { return withMinus(std::to_string(value)); }

// A real with `digits` significant digits, no trailing zeros.
std::string realWith(double value, int digits) {
  // Negative zero also compares equal to 0.0, so it is written without a sign.
  if (value == 0.0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  const std::string written = text;
  return written == "-0" ? "0" : withMinus(written);
}

// A value that is then cut toward zero (or rounded, `rounded`) to `whole`:
// written with as many digits as it takes for the written figure to give
// the same whole number, so that no one reads Trunc(59) = 58.
std::string realBefore(double value, long long whole, bool rounded) {
  // Tries 10 digits first and adds one at a time until the written figure gives `whole`. For
  // 58.9999999999 cut to 58, 10 and 11 digits both write 59, which would cut to 59; 12 digits
  // write the value in full, and that cuts to 58.
  for (int digits = 10; digits < 17; ++digits) {
    const std::string written = realWith(value, digits);
    char plain[32];
    // Formatted a second time with the plain hyphen, because strtod does not read the minus sign
    // that realWith puts in front of a negative number.
    std::snprintf(plain, sizeof plain, "%.*g", digits, value);
    const double read = std::strtod(plain, nullptr);
    // nearbyint in the default rounding mode takes a tie to the even number, as the demos' Round
    // does, so 2.5 is accepted for 2 and not for 3.
    if ((rounded ? std::nearbyint(read) : std::trunc(read)) == static_cast<double>(whole)) return written;
  }
  // 17 significant digits identify a double uniquely, so this last form reads back as exactly
  // `value`.
  return realWith(value, 17);
}

// "(a, b, ...)", built by appending: GCC 12 warns falsely of a literal put
// before a temporary string.
std::string bracketed(std::initializer_list<std::string> items) {
  std::string text = "(";
  for (const std::string& item : items) {
    // A length above 1 means that an item already follows the opening bracket. This relies on no
    // item being empty, which holds for the texts real and number return.
    if (text.size() > 1) text += ", ";
    text += item;
  }
  text += ")";
  return text;
}

std::string point(const math3d::Point3& p) { return bracketed({real(p.x), real(p.y), real(p.z)}); }

std::string pixel(int x, int y) { return bracketed({number(x), number(y)}); }

// "2, 1, 7 and 8"
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The last separator is " and ", the earlier ones are commas. A single item gets none, and an
    // empty list gives an empty string.
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// "a − b" with a proper minus sign for negative operands shown in brackets.
std::string signedTerm(double value) { return value < 0 ? bracketed({real(value)}) : real(value); }
// With one overload for double and one for long long, a plain int or int16_t argument is
// ambiguous. Callers therefore cast whole numbers to long long, which also keeps them out of the
// ten-digit formatting of reals.
std::string signedTerm(long long value) { return value < 0 ? bracketed({number(value)}) : number(value); }

std::string paletteColour(const Explanation& explanation, int index) {
  const pc::Dac& dac = explanation.state.dac;
  // Each entry takes three bytes in the order red, green, blue, so entry 70 is read from bytes 210
  // to 212. The values come from the DAC in the explained state and not from the palette
  // demo_common built; the index must be 0..255.
  const auto component = [&](int c) { return number(dac[static_cast<std::size_t>(3 * index + c)]); };
  return "palette entry " + number(index) + " holds red " + component(0) + ", green " + component(1) +
         " and blue " + component(2) + ", on the DAC's scale of 0 to 63";
}

const char* solidName(const Explanation& explanation) {
  // The program is recognised by the address of its record, and whatever is not the distance demo
  // is called the pyramid. A third program would need its own case here and in describeMarker.
  return explanation.state.program == &distance_demo::program ? "cube" : "pyramid";
}

// --- the steps ----------------------------------------------------------

void describeClear(Step& step, const ClearStep& clear) {
  step.title = "Clear the page";
  step.text.push_back("clearPage(" + number(clear.colour) +
                      ", page) sets all 64000 bytes of the off-screen page to colour 0, black. The page is 320 "
                      "columns by 200 rows, one byte a pixel holding a palette index, row after row from the top "
                      "left; the frame is drawn there, out of sight, and nothing of the last frame is kept.");
}

void describeMarker(Step& step, const MarkerStep& marker, const Explanation& explanation) {
  const bool distance = explanation.state.program == &distance_demo::program;
  // The title follows the order recorded in the step, while the paragraph on z further down
  // derives the order from the light. Both must agree with lightBehindSolid, which puts the star
  // first only for z < 0.
  step.title = marker.beforeSolid ? "The light's star, drawn before the " + std::string(solidName(explanation))
                                  : "The light's star, drawn over the " + std::string(solidName(explanation));
  if (distance) {
    step.text.push_back("The light is a point, at L = " + point(marker.light) + ", " + real(marker.lightLength) +
                        " units from the cube's centre (the square root of (x · x + y · y) + z · z).");
  } else {
    step.text.push_back("The light is a direction, L = " + point(marker.light) + ", of length " +
                        real(marker.lightLength) + ": it points from the pyramid toward the light.");
  }
  if (marker.light.z < 0.0) {
    step.text.push_back("Its z, " + real(marker.light.z) +
                        ", is below 0: the light is farther from the viewer than the solid's centre, so the "
                        "frame loop draws the star first and lets the solid cover it.");
  } else if (marker.light.z == 0.0) {
    // Zero has a sentence of its own because it is the edge of the strict comparison: a light
    // level with the solid's centre counts as not behind it.
    step.text.push_back("Its z is exactly 0. The frame loop draws the star first only when z is below 0, which 0 "
                        "is not, so the star comes after the solid and is drawn over it.");
  } else {
    step.text.push_back("Its z, " + real(marker.light.z) +
                        ", is 0 or more: the light is nearer to the viewer than the solid's centre, so the frame "
                        "loop draws the star after the solid, over it.");
  }
  std::string projection = "drawLightMarker scales a copy of the light by " + point(marker.scale) +
                           " with scalePoint, which gives " + point(marker.scaled) +
                           ", and projectVertex puts that on the screen at " + pixel(marker.sx, marker.sy);
  // A factor of 0 is what lightMarkerRays uses when the divisor is 0, and this branch avoids
  // writing a quotient by zero. For a light at (0, 0, 500) with z scaled by 1 the other branch
  // applies: the divisor is 524 and f = 512 / 524 = 0.9770992366.
  if (marker.perspective == 0.0) {
    projection += ": its divisor 1024 − z is 0, so the perspective factor is taken as f = 0 and the star "
                  "shrinks to its centre.";
  } else {
    projection += ", with the perspective factor f = 512 / (1024 − z) = 512 / " + real(1024.0 - marker.scaled.z) +
                  " = " + real(marker.perspective) + ".";
  }
  step.text.push_back(projection);
  // With that f of about 0.977, an axis ray's 8 units become 7.82 and round to 8 pixels, and a
  // diagonal's 5 units become 3.45 along each axis and round to 3. The sum shadeMax + colourBase
  // is formed here only for display; marker.colour is the value that was recorded.
  step.text.push_back(
      "From there drawLine draws eight rays in colour shadeMax + colourBase = " +
      number(explanation.state.shadeMax) + " + " + number(explanation.state.colourBase) + " = " +
      number(marker.colour) + ", the brightest of the ramp: " + paletteColour(explanation, marker.colour) +
      ". Ray i points 45 · i degrees round from the screen's right toward its bottom, 8 units long on the axes "
      "and 5 on the diagonals, times f: it ends at (sx + Round(length · cos(45 i) · f), sy + Round(length · "
      "sin(45 i) · f)), each offset rounded to the nearest whole pixel, a half to the even one. Every ray starts "
      "at the centre, which is drawn eight times; a point off the page is skipped.");
  Table rays{"The rays", {"ray", "angle", "length", "x offset", "y offset", "end", "pixels"}, {}};
  for (std::size_t i = 0; i < marker.rays.size(); ++i) {
    const MarkerRayStep& ray = marker.rays[i];
    // A plus sign marks positive offsets only; number already writes the minus sign, and 0 stays
    // bare.
    const auto offset = [](int value) { return value > 0 ? std::string("+").append(number(value)) : number(value); };
    // The offsets are taken back from the ray's end points, so they are the whole-pixel values
    // after rounding. The subtraction is done in int and cannot wrap at 16 bits.
    rays.rows.push_back({number(static_cast<long long>(i)), number(ray.degrees) + "°", number(ray.length),
                         offset(ray.ray.x2 - ray.ray.x1), offset(ray.ray.y2 - ray.ray.y1),
                         pixel(ray.ray.x2, ray.ray.y2), number(ray.pixels)});
  }
  step.tables.push_back(std::move(rays));
  int bytes = 0;
  // The total comes from the step's recorded writes and not from the table's pixel column. The
  // rays share their centre pixel, so the two figures need not agree. The writes must be in place
  // before the step is described.
  for (const Run& run : step.writes) bytes += run.length;
  step.text.push_back("Together the rays set " + number(bytes) + " bytes of the page.");
}

void describeSolid(Step& step, const SolidStep& solid, const Explanation& explanation) {
  const std::string name = solid.solidName;
  step.title = std::string(solid.routine) + ": a copy of the " + name + ", projected";
  // The frame loop spins the solid after showing it, so frame n is drawn with n turns behind it
  // and frame 0 shows the solid as built.
  step.text.push_back(std::string(solid.routine) + "(" + name + ", page) takes the " + name +
                      " by value: it projects, colours and fills a copy of its own, and the program's " + name +
                      " stays as it is. The copy's vertices stand where rotateSolid has left them, turned a "
                      "little further every frame since the first (" +
                      (explanation.frame == 0 ? "this is the first frame: the " + name + " as built"
                                              : number(explanation.frame) + " turns so far") +
                      ").");
  // As an example, the unturned cube's vertex (50, 50, 50) has f = 512 / 974, about 0.5257. Both
  // products are 26.28 and round to 26, which puts the vertex at (186, 126) when the offsets are
  // 0.
  std::string projection =
      "projectSolid gives each vertex its place on the screen with projectVertex: the perspective factor "
      "f = 512 / (1024 − z) (the eye sits at z = 1024, and one unit is one pixel at z = 512), then "
      "sx = Round(x · f) + 160 and sy = Round(y · f) + 100, rounded to the nearest whole number, a half to the "
      "even one. The screen's y grows downward, as the model's does.";
  // The formula above leaves the offsets out, so it is complete only when all three are 0. The z
  // offset changes the divisor and with it the size of the solid, while the other two only shift
  // the result on the screen.
  if (solid.offsetX != 0 || solid.offsetY != 0 || solid.offsetZ != 0) {
    projection += " This solid's offsets move it: f = 512 / ((1024 − " + number(solid.offsetZ) +
                  ") − z), and " + number(solid.offsetX) + " is added to every sx, " + number(solid.offsetY) +
                  " to every sy.";
  }
  step.text.push_back(projection);
  if (solid.shading == Shading::distance) {
    // The reciprocal is 0 for a light at the origin, where 1 / |L| has no value to print. In that
    // case every dot product is multiplied by 0, and the shade from the angle is the middle of the
    // ramp: Trunc(63 / 2) = 31 above colourBase when shadeMax is 63.
    if (solid.reciprocal == 0.0) {
      step.text.push_back("The light is at the origin, L = " + point(solid.light) +
                          ": its reciprocal distance r stays 0, so every face's cosine is 0.");
    } else {
      step.text.push_back("The light is at L = " + point(solid.light) + ", |L| = " + real(solid.lightLength) +
                          " from the origin; its reciprocal r = 1 / |L| = " + real(solid.reciprocal) +
                          " turns a dot product with L into the cosine of the angle between them.");
    }
  } else {
    // Flat shading multiplies by no reciprocal, so the dot product is a cosine only while L has
    // length 1. Printing the length lets the reader check that.
    step.text.push_back("The light is the direction L = " + point(solid.light) + ", of length " +
                        real(solid.lightLength) + ": a dot product of a unit normal with L is the cosine of "
                        "the angle between them.");
  }
  step.text.push_back("Then the faces follow one by one, in the " + name +
                      "'s order, with no sorting by depth: each is tested, and shaded and filled if it is turned "
                      "towards the viewer (the next steps). For a solid that is convex that is enough.");
  Table vertices{"The " + name + "'s vertices, turned and projected", {"vertex", "x", "y", "z", "f", "sx", "sy"}, {}};
  for (const VertexStep& vertex : solid.vertices) {
    vertices.rows.push_back({number(vertex.number), real(vertex.position.x), real(vertex.position.y),
                             real(vertex.position.z), real(vertex.perspective), number(vertex.sx),
                             number(vertex.sy)});
  }
  step.tables.push_back(std::move(vertices));
}

void describeVisibility(Step& step, const FaceStep& face) {
  const solids::Visibility& test = face.visibility;
  // This return has to come before the corners are read: an untested face may have fewer than
  // three, and the code below takes the first three without checking.
  if (!test.tested) {
    step.text.push_back("faceVisible needs three corners naming vertices of the solid, and this face has not: "
                        "it does not pass, and is neither shaded nor drawn.");
    return;
  }
  const CornerStep& p1 = face.corners[0];
  // Corner 2 is the common point of both differences, so d1, d2 and d3, d4 are the two edges
  // leaving it.
  const CornerStep& p2 = face.corners[1];
  const CornerStep& p3 = face.corners[2];
  // `kept` is the product the test really compared, and the full one is added only when they
  // differ. For 300 · 300 the full product is 90000, of which the low 16 bits are 90000 − 65536 =
  // 24464.
  const auto product = [](std::int16_t a, std::int16_t b, std::int16_t kept) {
    const long long full = static_cast<long long>(a) * b;
    std::string text = signedTerm(static_cast<long long>(a)) + " · " + signedTerm(static_cast<long long>(b)) +
                       " = " + number(kept);
    if (full != kept) text += " (the low 16 bits of " + number(full) + ")";
    return text;
  };
  // For the unturned cube's face at z = 50, P1 = (186, 126), P2 = (134, 126) and P3 = (134, 74).
  // That gives d1 = 52, d2 = 0, d3 = 0 and d4 = −52, so the test is 0 > −2704 and the face is
  // visible.
  std::string text = "faceVisible looks at corners 1, 2 and 3 on the screen, P1 = " + pixel(p1.sx, p1.sy) +
                     ", P2 = " + pixel(p2.sx, p2.sy) + " and P3 = " + pixel(p3.sx, p3.sy) +
                     ": d1 = P1.sx − P2.sx = " + number(test.d1) + ", d2 = P1.sy − P2.sy = " + number(test.d2) +
                     ", d3 = P3.sx − P2.sx = " + number(test.d3) + " and d4 = P3.sy − P2.sy = " +
                     number(test.d4) +
                     ". The face shows its outside, its corners running clockwise on the screen, exactly when "
                     "d3 · d2 > d4 · d1, the products kept to 16 bits as the screen's numbers are: d3 · d2 = " +
                     product(test.d3, test.d2, test.d3d2) + " and d4 · d1 = " + product(test.d4, test.d1, test.d4d1) +
                     ". ";
  // The verdict and the products are taken from the recorded test and not worked out again.
  // Because the comparison is strict, equality means hidden and needs its own wording, or the text
  // would claim that the face is turned away.
  if (test.visible) {
    text += number(test.d3d2) + " > " + number(test.d4d1) + ", so the face is turned towards the viewer.";
  } else if (test.d3d2 == test.d4d1) {
    text += "The two are equal: the three corners lie on one line on the screen, the face is seen edge on, and "
            "an edge-on face does not pass. It is neither shaded nor drawn.";
  } else {
    text += number(test.d3d2) + " is not greater than " + number(test.d4d1) +
            ", so the face is turned away from the viewer: it is neither shaded nor drawn.";
  }
  step.text.push_back(text);
}

void describeDistanceShade(Step& step, const FaceStep& face, const distance_demo::DistanceShade& shade,
                           const Explanation& explanation) {
  const math3d::Point3& n = face.normal;
  const math3d::Point3& light = explanation.state.light.position;
  const int shadeMax = explanation.state.shadeMax;
  const int colourBase = explanation.state.colourBase;
  const SolidStep* solid = nullptr;
  for (const Step& other : explanation.steps) {
    // DistanceShade does not keep the reciprocal it was computed with, so it is fetched from the
    // solid's step. If several such steps exist the last one counts; if there is none, r is
    // written as 0.
    if (const auto* found = std::get_if<SolidStep>(&other.detail)) solid = found;
  }
  const double reciprocal = solid != nullptr ? solid->reciprocal : 0.0;
  // Repeats the arithmetic of the shading in the same order and from the same stored cosine, so
  // that the figure shown is the one that was cut. A cosine of 0.5 with shadeMax 63 gives 1.5 · 63
  // / 2 = 47.25.
  const double beforeTrunc = static_cast<double>(((Extended(shade.cosine) + 1.0) * Extended(shadeMax)) / 2.0);
  // angleShade already includes colourBase, but Trunc was applied before that was added. With a
  // base of 64, an angleShade of 111 goes back to 47, the whole number realBefore has to match.
  const long long angle = shade.angleShade - colourBase;
  step.text.push_back(
      "Its shade, as drawSolidDistance works it out. The face's normal n = " + point(n) +
      ", turned with the cube, gives the cosine c = ((n.x · L.x + n.y · L.y) + n.z · L.z) · r = ((" + real(n.x) +
      " · " + signedTerm(light.x) + " + " + signedTerm(n.y) + " · " + signedTerm(light.y) + ") + " +
      signedTerm(n.z) + " · " + signedTerm(light.z) + ") · " + real(reciprocal) + " = " + real(shade.cosine) +
      ". The angle alone gives Trunc(((c + 1) · shadeMax) / 2) + colourBase = Trunc(((" + real(shade.cosine) +
      " + 1) · " + number(shadeMax) + ") / 2) + " + number(colourBase) + " = Trunc(" +
      realBefore(beforeTrunc, angle, false) + ") + " + number(colourBase) + " = " + number(shade.angleShade) +
      ": from colourBase for a face turned straight away from the light to colourBase + shadeMax for one facing "
      "it.");
  // For the unturned cube's face at z = 50 and a light at (0, 0, 500), the centre is (0, 0, 50)
  // and d = 450. With shadeMax 63 the drop is Round(28.35) = 28. The cosine is 1, so the angle
  // gives 63 and the shade is 63 − 28 = 35 in the first ramp.
  const double beforeRound = static_cast<double>((Extended(shadeMax) * shade.distance) / distance_demo::kFalloffDistance);
  step.text.push_back("The face's centre, the mean of its corners, is " + point(shade.centre) + ", d = " +
                      real(shade.distance) +
                      " from the light. Light fades with distance: the drop is Round((shadeMax · d) / 1000) = "
                      "Round((" + number(shadeMax) + " · " + real(shade.distance) + ") / 1000) = Round(" +
                      realBefore(beforeRound, shade.drop, true) + ") = " + number(shade.drop) +
                      ", rounded to the nearest whole number, a half to the even one. So the shade is " +
                      number(shade.angleShade) + " − " + number(shade.drop) + " = " + number(shade.shade) + ".");
  // The limit is colourBase and not 0, because a lower index would belong to the ramp before. With
  // a base of 64, an angle shade of 70 and a drop of 10 give 60, which is held at 64. A shade
  // equal to the base is no clamp and takes the other branch.
  if (shade.shade < colourBase) {
    step.text.push_back(number(shade.shade) + " is below colourBase " + number(colourBase) +
                        ": the shade is held there, and the face takes colour " + number(shade.colour) +
                        ", the darkest of its ramp. However far the light, no face goes darker than that, nor "
                        "wraps round to a bright colour. " +
                        paletteColour(explanation, shade.colour) + ".");
  } else {
    step.text.push_back(number(shade.shade) + " is not below colourBase " + number(colourBase) +
                        ", so the face takes colour " + number(shade.colour) + "; " +
                        paletteColour(explanation, shade.colour) + ".");
  }
}

void describeFlatShade(Step& step, const FaceStep& face, const solids::FlatShade& shade,
                       const Explanation& explanation) {
  const math3d::Point3& n = face.normal;
  const math3d::Point3& light = explanation.state.light.position;
  const int shadeMax = explanation.state.shadeMax;
  const int colourBase = explanation.state.colourBase;
  // Here shade.shade does not include colourBase, unlike angleShade in the distance demo, so it
  // can be compared with the truncated value directly. A dot product of 0 with shadeMax 63 gives
  // 31.5, which is cut to 31.
  const double beforeTrunc = static_cast<double>(((Extended(shade.dot) + 1.0) * Extended(shadeMax)) / 2.0);
  step.text.push_back(
      "Its shade, as drawSolidFlat works it out. The face's normal n = " + point(n) +
      ", turned with the pyramid, and the light's direction L give the cosine dot = (n.x · L.x + n.y · L.y) + "
      "n.z · L.z = (" + real(n.x) + " · " + signedTerm(light.x) + " + " + signedTerm(n.y) + " · " +
      signedTerm(light.y) + ") + " + signedTerm(n.z) + " · " + signedTerm(light.z) + " = " + real(shade.dot) +
      ". The shade is Trunc(((dot + 1) · shadeMax) / 2) = Trunc(((" + real(shade.dot) + " + 1) · " +
      number(shadeMax) + ") / 2) = Trunc(" + realBefore(beforeTrunc, shade.shade, false) + ") = " +
      number(shade.shade) + ", the cosine from −1 to 1 spread over the shades 0 to shadeMax, cut toward zero.");
  step.text.push_back("The colour is shade + colourBase = " + number(shade.shade) + " + " + number(colourBase) +
                      " = " + number(shade.colour) +
                      ", kept to 8 bits. Flat shading has no distance and no clamp: a face the viewer sees but "
                      "the light does not reach takes the lower half of the ramp. " +
                      paletteColour(explanation, shade.colour) + ".");
}

void describeFill(Step& step, const FaceStep& face) {
  std::vector<std::string> walk;
  for (const EdgeStep& edge : face.edges) walk.push_back(number(edge.fromCorner) + " to " + number(edge.toCorner));
  int top = 0;
  // Starting bottom below top makes the first row recognisable: only then is bottom < top, and top
  // is set once. This relies on the rows being listed from the top down with y never negative. A
  // first row at 0 sets both to 0, and the second leaves top alone.
  int bottom = -1;
  int cut = 0;
  std::vector<std::string> empty;
  for (const RowStep& row : face.rows) {
    if (bottom < top) top = row.y;
    bottom = row.y;
    // The right column is exclusive, so a right of exactly 320 still ends at column 319 and is not
    // a cut.
    if (row.left < 0 || row.right > mode13::kPageWidth) ++cut;
    // from and to are both inclusive, so an empty span shows as from greater than to. A row with
    // left 134 and right 186 writes columns 134 to 185, which is 52 pixels.
    if (row.from > row.to) empty.push_back(number(row.y));
  }
  std::string text =
      "fillFace walks the face's boundary edge by edge, corner " + listed(walk) +
      ", each edge from its upper end down, one row at a time, its x moving by the edge's step dx / dy (a "
      "horizontal edge is left out: its row is met by its neighbours). Each row keeps its leftmost crossing cut "
      "toward zero to a whole column, and its rightmost rounded to the nearest one: the edge table below. Then "
      "drawSpan fills each row from its left column up to its right column, that one not included";
  if (face.rows.empty()) {
    text += ". The face covers no more than one row of the page, so nothing is filled.";
  } else {
    text += ": rows " + number(top) + " to " + number(bottom) + ", " + number(face.pixels) + " pixels of colour " +
            number(face.colour) + ".";
  }
  step.text.push_back(text);
  if (!empty.empty()) {
    const bool one = empty.size() == 1;
    // Up to four empty rows are named one by one; beyond that only their number is given, to keep
    // the sentence readable. Each form carries its own verb and pronoun because the rest of the
    // sentence is shared.
    const std::string rowsNamed = one ? "Row " + empty[0] + " has its"
                                  : empty.size() <= 4 ? "Rows " + listed(empty) + " have their"
                                                      : number(static_cast<long long>(empty.size())) + " rows have their";
    step.text.push_back(rowsNamed +
                        " right column at or left of the left one, and get no pixel: the boundary crosses there "
                        "within one column (at a corner, or where the face is a sliver), and no column lies between "
                        "the crossing cut down and the crossing rounded.");
  }
  if (cut > 0) {
    step.text.push_back(number(cut) + (cut == 1 ? " row reaches" : " rows reach") +
                        " past the page, and drawSpan cuts each to columns 0 to 319 of its row: nothing is written "
                        "outside the page.");
  }
  Table edges{"The edges", {"edge", "from", "to", "dx / dy"}, {}};
  for (const EdgeStep& edge : face.edges) {
    const int dx = edge.x2 - edge.x1;
    const int dy = edge.y2 - edge.y1;
    // This string hides the Step parameter of the same name inside the loop; the table is added to
    // the real step after it. The walk runs from the upper end down, so an edge listed upward has
    // both signs turned: dx = 10 and dy = −20 are written as −10 / 20 = −0.5. The quotient does
    // not change. A dy of 0 must be caught first, as it would be the divisor.
    const std::string step = dy == 0 ? std::string("horizontal, left out")
                                     : number(dy < 0 ? -dx : dx) + " / " + number(dy < 0 ? -dy : dy) + " = " +
                                           real(static_cast<double>(dx) / static_cast<double>(dy));
    edges.rows.push_back({number(edge.fromCorner) + " to " + number(edge.toCorner), pixel(edge.x1, edge.y1),
                          pixel(edge.x2, edge.y2), step});
  }
  step.tables.push_back(std::move(edges));
  Table rows{"The edge table", {"row", "left", "right", "span written"}, {}};
  for (const RowStep& row : face.rows) {
    std::string span = row.from > row.to ? std::string("none") : number(row.from) + " to " + number(row.to);
    // The note on the cut is added only where something is written; a row without pixels just says
    // "none".
    if (row.from <= row.to && (row.left < 0 || row.right > mode13::kPageWidth)) span += ", cut to the page";
    rows.rows.push_back({number(row.y), number(row.left), number(row.right), span});
  }
  step.tables.push_back(std::move(rows));
}

void describeFace(Step& step, const FaceStep& face, const Explanation& explanation) {
  const solids::Visibility& test = face.visibility;
  const std::string heading = "Face " + number(face.number) + ": ";
  // The untested case comes first because the products mean nothing without three valid corners.
  // The order of cases matches describeVisibility, so a change to one must be made in the other,
  // or the title and the text will disagree.
  if (!test.tested) {
    step.title = heading + "fewer than three corners, not drawn";
  } else if (test.visible) {
    step.title = heading + "turned towards the viewer, filled with colour " + number(face.colour);
  } else if (test.d3d2 == test.d4d1) {
    step.title = heading + "seen edge on, not drawn";
  } else {
    step.title = heading + "turned away, not drawn";
  }
  std::vector<std::string> vertices;
  for (const CornerStep& corner : face.corners) vertices.push_back(number(corner.vertex));
  // A face with no corners gets neither this sentence nor the corner table, since "1 to 0" and an
  // empty list would make no sense.
  if (!face.corners.empty()) {
    step.text.push_back("Its corners 1 to " + number(static_cast<long long>(face.corners.size())) +
                        " are vertices " + listed(vertices) +
                        ", listed along its boundary so that they run clockwise on the screen when the face "
                        "shows its outside.");
  }
  describeVisibility(step, face);
  // Both shades are optional and each describes itself only if present. A face with neither was
  // not filled, which is why the fill is described under the same condition below.
  if (face.distance) describeDistanceShade(step, face, *face.distance, explanation);
  if (face.flat) describeFlatShade(step, face, *face.flat, explanation);
  Table corners{"The corners", {"corner", "vertex", "x", "y", "z", "sx", "sy"}, {}};
  for (const CornerStep& corner : face.corners) {
    corners.rows.push_back({number(corner.corner), number(corner.vertex), real(corner.position.x),
                            real(corner.position.y), real(corner.position.z), number(corner.sx), number(corner.sy)});
  }
  if (!face.corners.empty()) step.tables.push_back(std::move(corners));
  if (face.distance || face.flat) describeFill(step, face);
}

void describeShow(Step& step, const ShowStep& show, const Explanation& explanation) {
  step.title = "Wait for the retrace, copy the page to the screen";
  step.text.push_back("waitRetrace waits for the start of the display's vertical retrace, the short pause "
                      "between two pictures, and copyPage(page, screen) then copies all 64000 bytes of the page "
                      "to the screen's memory, from the top row down: the screen never shows a frame half "
                      "drawn.");
  // The count of differing bytes is used only when there is a known frame to compare with;
  // otherwise the text makes no statement about a match.
  if (show.frameKnown) {
    if (show.differing == 0) {
      step.text.push_back("This is frame " + number(explanation.frame) +
                          " as the run showed it: all 64000 bytes of the screen are the frame's own.");
    } else {
      step.text.push_back("The screen differs from frame " + number(explanation.frame) + " as the run showed it in " +
                          number(show.differing) + " bytes.");
    }
  }
  // spinSolid advances its angle once a frame and goes from 359 to 0, so the angle follows from
  // the frame number alone: frame 365 uses entry 5. Taking the remainder before the cast keeps
  // long runs within 16 bits. Frame 0 gives turns of 3, −1 and 1 degrees.
  const std::array<std::int16_t, 3> spin =
      demo_common::spinAngles(static_cast<std::int16_t>(explanation.frame % math3d::kDegrees));
  step.text.push_back("Then the frame loop turns the program's " + std::string(solidName(explanation)) +
                      " for the next frame, rotateSolid by " + number(spin[0]) + ", " + number(spin[1]) + " and " +
                      number(spin[2]) + " degrees about X, Y and Z (the spin angles of frameAngle " +
                      number(explanation.frame % math3d::kDegrees) +
                      "), and reads a key if one is waiting; then the next frame starts with a clear page.");
}

}  // namespace

// Ten significant digits suit display but do not always restore the value: a third becomes
// 0.3333333333. Where the exact side of a whole number matters, realBefore is used instead.
std::string real(double value) { return realWith(value, 10); }

void describe(Step& step, const Explanation& explanation) {
  // Emptying the three output fields first lets a step be described again without doubling its
  // text. The detail and the recorded writes are left alone, because the text is built from them.
  step.title.clear();
  step.text.clear();
  step.tables.clear();
  // The detail holds one kind of step at a time, so at most one of these tests succeeds. A new
  // kind needs its own line here, or its title, text and tables stay empty.
  if (const auto* clear = std::get_if<ClearStep>(&step.detail)) describeClear(step, *clear);
  if (const auto* marker = std::get_if<MarkerStep>(&step.detail)) describeMarker(step, *marker, explanation);
  if (const auto* solid = std::get_if<SolidStep>(&step.detail)) describeSolid(step, *solid, explanation);
  if (const auto* face = std::get_if<FaceStep>(&step.detail)) describeFace(step, *face, explanation);
  if (const auto* show = std::get_if<ShowStep>(&step.detail)) describeShow(step, *show, explanation);
}

}  // namespace explain
