// The explanation as JSON (explain.h): numbers in full, reals with 17
// significant digits so that a script reads back the very doubles.
#include <cmath>
#include <cstdio>
#include <string>

#include "explain/explain.h"

namespace explain {

namespace {

// Appends JSON to one string. Commas come from the writer: a value written
// after another in the same object or array is preceded by one.
class Json {
 public:
  // Holds the document as built so far. Text appended to it directly bypasses the comma flag,
  // which is harmless only once the outermost bracket is closed, as with the final newline.
  std::string text;

  // A container is itself an item of the one around it, so it takes its comma before the bracket;
  // the flag is set after, so that the first item inside gets none.
  void open(char bracket) {
    separate();
    text += bracket;
    first_ = true;
  }
  // One flag serves every depth: whatever the inner container held, even nothing, it now counts as
  // an item of the outer one, so the next item there needs a comma. Nothing checks that the
  // bracket matches its open; the caller pairs them.
  void close(char bracket) {
    text += bracket;
    first_ = false;
  }
  void key(const char* name) {
    separate();
    appendString(name);
    text += ':';
    first_ = true;  // the value follows without a comma
  }
  void value(const std::string& string) {
    separate();
    appendString(string);
  }
  // Needed for string literals: without this overload a const char* would convert to bool, a
  // built-in conversion preferred to building a std::string, and be written as true.
  void value(const char* string) { value(std::string(string)); }
  void value(bool flag) {
    separate();
    text += flag ? "true" : "false";
  }
  void value(long long integer) {
    separate();
    text += std::to_string(integer);
  }
  // Without this overload an int would fit bool, long long and double equally well and the call
  // would be ambiguous. Narrower integers promote to int and land here too.
  void value(int integer) { value(static_cast<long long>(integer)); }
  void value(double real) {
    separate();
    // JSON has no notation for infinity or NaN; null keeps the document parseable.
    if (!std::isfinite(real)) {
      text += "null";
      return;
    }
    // The longest result is 24 characters, as in -1.7976931348623157e+308, so 32 leaves room for
    // the terminator. A whole real loses its point: 250.0 is written as 250.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.17g", real);
    text += digits;
  }
  void value(const math3d::Point3& p) {
    open('[');
    value(p.x);
    value(p.y);
    value(p.z);
    close(']');
  }

  // Picks the value overload by the static type of v, so an enum or integer type without an exact
  // match is cast by the caller.
  template <class T>
  void field(const char* name, const T& v) {
    key(name);
    value(v);
  }

 private:
  // Must run once before each item. Writing a: 1, b: 2 in an object goes: open sets the flag, key
  // a gets no comma and sets it again, 1 gets none and clears it, key b gets the comma.
  void separate() {
    if (!first_) text += ',';
    first_ = false;
  }
  void appendString(const std::string& string) {
    text += '"';
    for (const char c : string) {
      // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
      // control characters; as unsigned char they stay above it.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text += '\\';
        text += c;
      } else if (byte < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
        text += escaped;
      } else {
        text += c;  // UTF-8 as it is
      }
    }
    text += '"';
  }

  bool first_ = true;
};

// Each writeNumbers overload expects the step's object to be open and adds two fields to it,
// "kind" and "numbers", leaving the object open for writeStep to go on with.
void writeNumbers(Json& json, const ClearStep& clear) {
  json.field("kind", "clear");
  json.key("numbers");
  json.open('{');
  json.field("colour", static_cast<int>(clear.colour));
  json.close('}');
}

void writeNumbers(Json& json, const MarkerStep& marker) {
  json.field("kind", "marker");
  json.key("numbers");
  json.open('{');
  json.field("light", marker.light);
  json.field("lightLength", marker.lightLength);
  json.field("scale", marker.scale);
  json.field("scaled", marker.scaled);
  json.field("perspective", marker.perspective);
  json.field("sx", static_cast<int>(marker.sx));
  json.field("sy", static_cast<int>(marker.sy));
  json.field("beforeSolid", marker.beforeSolid);
  json.field("colour", static_cast<int>(marker.colour));
  json.key("rays");
  json.open('[');
  for (const MarkerRayStep& ray : marker.rays) {
    json.open('{');
    json.field("degrees", ray.degrees);
    json.field("length", ray.length);
    json.field("x1", static_cast<int>(ray.ray.x1));
    json.field("y1", static_cast<int>(ray.ray.y1));
    json.field("x2", static_cast<int>(ray.ray.x2));
    json.field("y2", static_cast<int>(ray.ray.y2));
    json.field("pixels", ray.pixels);
    json.close('}');
  }
  json.close(']');
  json.close('}');
}

void writeNumbers(Json& json, const SolidStep& solid) {
  json.field("kind", "solid");
  json.key("numbers");
  json.open('{');
  json.field("routine", solid.routine);
  json.field("solid", solid.solidName);
  json.key("offset");
  json.open('[');
  json.value(static_cast<int>(solid.offsetX));
  json.value(static_cast<int>(solid.offsetY));
  json.value(static_cast<int>(solid.offsetZ));
  json.close(']');
  json.key("vertices");
  json.open('[');
  for (const VertexStep& vertex : solid.vertices) {
    json.open('{');
    json.field("number", vertex.number);
    json.field("position", vertex.position);
    json.field("perspective", vertex.perspective);
    json.field("sx", static_cast<int>(vertex.sx));
    json.field("sy", static_cast<int>(vertex.sy));
    json.close('}');
  }
  json.close(']');
  json.field("light", solid.light);
  json.field("lightLength", solid.lightLength);
  // Computed for distance shading alone, so with flat shading the field is absent and not a
  // misleading 0.
  if (solid.shading == Shading::distance) json.field("reciprocal", solid.reciprocal);
  json.close('}');
}

void writeNumbers(Json& json, const FaceStep& face) {
  json.field("kind", "face");
  json.key("numbers");
  json.open('{');
  json.field("number", face.number);
  json.key("corners");
  json.open('[');
  for (const CornerStep& corner : face.corners) {
    json.open('{');
    json.field("corner", corner.corner);
    json.field("vertex", corner.vertex);
    json.field("position", corner.position);
    json.field("sx", static_cast<int>(corner.sx));
    json.field("sy", static_cast<int>(corner.sy));
    json.close('}');
  }
  json.close(']');
  json.field("normal", face.normal);
  const solids::Visibility& test = face.visibility;
  json.key("visibility");
  json.open('{');
  json.field("tested", test.tested);
  json.field("d1", static_cast<int>(test.d1));
  json.field("d2", static_cast<int>(test.d2));
  json.field("d3", static_cast<int>(test.d3));
  json.field("d4", static_cast<int>(test.d4));
  json.field("d3d2", static_cast<int>(test.d3d2));
  json.field("d4d1", static_cast<int>(test.d4d1));
  json.field("visible", test.visible);
  json.close('}');
  if (face.distance) {
    const distance_demo::DistanceShade& shade = *face.distance;
    json.key("distanceShade");
    json.open('{');
    json.field("cosine", shade.cosine);
    json.field("angleShade", static_cast<long long>(shade.angleShade));
    json.field("centre", shade.centre);
    json.field("distance", shade.distance);
    json.field("drop", static_cast<long long>(shade.drop));
    json.field("shade", static_cast<long long>(shade.shade));
    json.field("colour", static_cast<int>(shade.colour));
    json.close('}');
  }
  if (face.flat) {
    json.key("flatShade");
    json.open('{');
    json.field("dot", face.flat->dot);
    json.field("shade", static_cast<long long>(face.flat->shade));
    json.field("colour", static_cast<int>(face.flat->colour));
    json.close('}');
  }
  // A face has one of the two shades only if it is visible; for a hidden one, colour, edges, rows
  // and pixels are left out, so a reader must test for them.
  if (face.distance || face.flat) {
    json.field("colour", static_cast<int>(face.colour));
    json.key("edges");
    json.open('[');
    for (const EdgeStep& edge : face.edges) {
      json.open('{');
      json.field("from", edge.fromCorner);
      json.field("to", edge.toCorner);
      json.field("x1", static_cast<int>(edge.x1));
      json.field("y1", static_cast<int>(edge.y1));
      json.field("x2", static_cast<int>(edge.x2));
      json.field("y2", static_cast<int>(edge.y2));
      json.close('}');
    }
    json.close(']');
    json.key("rows");
    json.open('[');
    // Rows are bare arrays in the order y, left, right, from, to, so a reader depends on the
    // positions. Right is exclusive and to is inclusive: left 10 and right 14 cover columns 10 to
    // 13.
    for (const RowStep& row : face.rows) {
      json.open('[');
      json.value(row.y);
      json.value(row.left);
      json.value(row.right);
      json.value(row.from);
      json.value(row.to);
      json.close(']');
    }
    json.close(']');
    json.field("pixels", face.pixels);
  }
  json.close('}');
}

// A differing count of 0 means the same frame only when frameKnown is true; otherwise there were
// no bytes to compare with.
void writeNumbers(Json& json, const ShowStep& show) {
  json.field("kind", "show");
  json.key("numbers");
  json.open('{');
  json.field("frameKnown", show.frameKnown);
  json.field("differing", show.differing);
  json.close('}');
}

void writeStep(Json& json, const Step& step) {
  json.open('{');
  // The generic lambda is compiled for each alternative of the variant, so a new kind of step does
  // not build until it has a writeNumbers overload.
  std::visit([&json](const auto& detail) { writeNumbers(json, detail); }, step.detail);
  json.field("routine", step.routine);
  json.field("title", step.title);
  json.key("text");
  json.open('[');
  for (const std::string& paragraph : step.text) json.value(paragraph);
  json.close(']');
  json.key("tables");
  json.open('[');
  for (const Table& table : step.tables) {
    json.open('{');
    json.field("caption", table.caption);
    json.key("columns");
    json.open('[');
    for (const std::string& column : table.columns) json.value(column);
    json.close(']');
    json.key("rows");
    json.open('[');
    for (const std::vector<std::string>& row : table.rows) {
      json.open('[');
      for (const std::string& cell : row) json.value(cell);
      json.close(']');
    }
    json.close(']');
    json.close('}');
  }
  json.close(']');
  // Tells which buffer the write offsets refer to. The step's after page is not written; a reader
  // gets it by applying the writes of the steps in order.
  json.field("target", std::holds_alternative<ShowStep>(step.detail) ? "screen" : "page");
  json.key("writes");
  json.open('[');
  // Offset 642 with length 5 is row 2, columns 2 to 6, since 642 = 2 * 320 + 2.
  for (const Run& run : step.writes) {
    json.open('[');
    json.value(run.offset);
    json.value(run.length);
    json.value(static_cast<int>(run.colour));
    json.close(']');
  }
  json.close(']');
  json.close('}');
}

}  // namespace

std::string toJson(const Explanation& explanation) {
  Json json;
  json.open('{');
  json.field("program", explanation.program);
  json.field("frame", explanation.frame);
  json.field("startKey", explanation.startKey);
  json.field("keys", explanation.keys);
  json.field("matchesFrame", explanation.matchesFrame);
  json.key("palette");
  json.open('[');
  // The palette is one flat list, not a list of triples: the red, green and blue of entry i are at
  // 3i, 3i + 1 and 3i + 2, so entry 10 starts at 30.
  for (const std::uint8_t component : pc::eightBitPalette(explanation.state.dac)) json.value(static_cast<int>(component));
  json.close(']');
  const FrameState& state = explanation.state;
  json.key("state");
  json.open('{');
  json.field("light", state.light.position);
  json.field("colourBase", static_cast<int>(state.colourBase));
  json.field("shadeMax", static_cast<int>(state.shadeMax));
  json.key("vertices");
  json.open('[');
  // Vertices and faces are numbered from 1 but JSON arrays count from 0: vertex n is element n -
  // 1.
  for (int number = 1; number <= solids::verticesInUse(state.solid); ++number) {
    json.value(solids::vertexAt(state.solid, number).position);
  }
  json.close(']');
  json.key("faces");
  json.open('[');
  for (int number = 1; number <= solids::facesInUse(state.solid); ++number) {
    const solids::Face& face = solids::faceAt(state.solid, number);
    json.open('{');
    json.key("corners");
    json.open('[');
    // Corners keep the solid's own vertex numbers, so a corner of 1 means element 0 of the
    // vertices array above.
    for (int k = 1; k <= solids::cornersInUse(face); ++k) json.value(static_cast<int>(solids::cornerAt(face, k)));
    json.close(']');
    json.field("normal", face.normal);
    json.close('}');
  }
  json.close(']');
  json.close('}');
  json.key("steps");
  json.open('[');
  for (const Step& step : explanation.steps) writeStep(json, step);
  json.close(']');
  json.close('}');
  json.text += '\n';
  // The text is a member of a local, not a local itself, so a plain return would copy the whole
  // document.
  return std::move(json.text);
}

// The message goes through the writer, so quotes and control characters in it are escaped. A
// reader tells failure by the "error" key, which toJson does not write at the top level.
std::string errorJson(const std::string& message) {
  Json json;
  json.open('{');
  json.field("error", message);
  json.close('}');
  json.text += '\n';
  return std::move(json.text);
}

}  // namespace explain
