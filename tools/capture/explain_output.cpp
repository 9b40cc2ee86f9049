// capture --explain: the explanation's page, pictures and JSON (explain_output.h).
#include "tools/capture/explain_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

#include "support/output_file.h"
#include "support/png_file.h"
#include "tools/capture/capture.h"
#include "tools/capture/text_writer.h"

namespace capture {

namespace {

namespace fs = std::filesystem;

// The separator is added only where the directory lacks one. The name has to be relative, as an
// absolute path would replace the directory it is joined to.
std::string pathIn(const std::string& directory, const std::string& name) {
  return (fs::path(directory) / name).string();
}

// Text as HTML: the three characters that would be read as markup.
std::string escaped(const std::string& text) {
  // The text is read once into a new string, so the ampersand of a replacement is not itself
  // replaced. The double quote is covered too, which lets the result stand inside a double-quoted
  // attribute.
  std::string html;
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

// Parts of this are tied to the code below. The picture box is 640 x 400, twice the page, because
// pointsOver places its circles in those units, and its relative position is what they are
// measured from. A circle is 6 pixels plus a 1-pixel border on each side, 8 in all, so the margins
// of -4 centre it on its point.
constexpr const char* kStyle = R"(
body { font: 16px/1.5 system-ui, sans-serif; color: #1d1d1f; background: #f4f3ef; margin: 0; }
header, section, footer { max-width: 1400px; margin: 0 auto; padding: 1em 1.5em; }
h1 { font-size: 1.6em; margin: 0.4em 0; }
h2 { font-size: 1.25em; margin: 0.2em 0; }
h2 .count { color: #6b6b70; font-weight: normal; margin-right: 0.5em; }
section.step { border-top: 1px solid #d6d4cc; }
.routine { font-family: ui-monospace, monospace; color: #0b5394; margin: 0 0 0.8em; }
.body { display: flex; flex-wrap: wrap; gap: 1.5em; align-items: flex-start; }
.pictures { flex: 0 0 640px; }
.pictures img { display: block; image-rendering: pixelated; background: #000; }
.pictures .written { width: 640px; height: 400px; }
.pictures .page { width: 320px; height: 200px; }
figure { margin: 0 0 0.8em; }
figcaption { font-size: 0.85em; color: #55555a; }
.numbers { flex: 1 1 26em; min-width: 20em; }
.numbers p { margin: 0 0 0.8em; }
.table { max-height: 24em; overflow: auto; margin: 0 0 1em; border: 1px solid #d6d4cc; background: #fff; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; font-size: 0.82em; width: 100%; }
caption { text-align: left; font-weight: 600; padding: 0.3em 0.5em; }
th, td { padding: 0.1em 0.45em; text-align: right; border-bottom: 1px solid #ecebe6; white-space: nowrap; }
th { position: sticky; top: 0; background: #f0efea; }
nav.steps { font-size: 0.9em; margin-top: 0.5em; }
nav.steps a, #contents a { color: #0b5394; }
.picture { position: relative; width: 640px; height: 400px; overflow: hidden; }
.point { position: absolute; width: 6px; height: 6px; margin: -4px 0 0 -4px; border: 1px solid #2ff; border-radius: 50%; }
.point b { position: absolute; left: 8px; top: -14px; color: #fff; font: 600 12px/1 ui-monospace, monospace;
           text-shadow: 0 0 3px #000, 0 0 3px #000; }
.frame img { image-rendering: pixelated; width: 640px; height: 400px; background: #000; }
)";

// Left and right arrows (or p and n) go from step to step.
constexpr const char* kScript = R"(
document.addEventListener('keydown', (event) => {
  const forward = event.key === 'ArrowRight' || event.key === 'n';
  const back = event.key === 'ArrowLeft' || event.key === 'p';
  if (!forward && !back) return;
  const steps = [...document.querySelectorAll('section.step')];
  const current = steps.findIndex((step) => step.getBoundingClientRect().top > 8);
  const at = current < 0 ? steps.length : current;
  const next = forward ? steps[Math.min(at, steps.length - 1)] : steps[Math.max(at - 2, 0)];
  next.scrollIntoView();
  event.preventDefault();
});
)";

// Appends to the page being built. Caption, headings and cells are escaped here, so callers must
// pass them as plain text. A row's cells are written as they come, without being matched to the
// number of columns.
void appendTable(std::string& html, const explain::Table& table) {
  html += "<div class=\"table\"><table><caption>" + escaped(table.caption) + "</caption><thead><tr>";
  for (const std::string& column : table.columns) html += "<th>" + escaped(column) + "</th>";
  html += "</tr></thead><tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    html += "<tr>";
    for (const std::string& cell : row) html += "<td>" + escaped(cell) + "</td>";
    html += "</tr>\n";
  }
  html += "</tbody></table></div>\n";
}

// The points a step is about, marked over its picture at twice its size: the
// projected vertices, a face's corners, the star's centre.
std::string pointsOver(const explain::Step& step) {
  // The step's detail decides the points: a solid gives its vertices by number, a face its corners
  // as P and a number, and other kinds give none, so the result is empty. The labels are made from
  // numbers and need no escaping.
  std::vector<std::pair<std::string, std::pair<int, int>>> points;
  if (const auto* solid = std::get_if<explain::SolidStep>(&step.detail)) {
    for (const explain::VertexStep& vertex : solid->vertices) {
      points.push_back({std::to_string(vertex.number), {vertex.sx, vertex.sy}});
    }
  } else if (const auto* face = std::get_if<explain::FaceStep>(&step.detail)) {
    for (const explain::CornerStep& corner : face->corners) {
      points.push_back({std::string("P").append(std::to_string(corner.corner)), {corner.sx, corner.sy}});
    }
  }
  std::string html;
  for (const auto& [label, at] : points) {
    // Projected points may lie outside the page; those have no pixel to mark and are left out.
    if (at.first < 0 || at.first >= mode13::kPageWidth || at.second < 0 || at.second >= mode13::kPageHeight) continue;
    // At twice the size, page pixel x covers picture pixels 2x and 2x + 1, and the edge between
    // them is its middle: x = 10 gives 21. The last column, 319, gives 639, still inside the 640.
    html += "<span class=\"point\" style=\"left: " + std::to_string(2 * at.first + 1) +
            "px; top: " + std::to_string(2 * at.second + 1) + "px\"><b>" + label + "</b></span>";
  }
  return html;
}

// The text goes in as HTML, because callers pass arrows as entities; a step's title has to be
// escaped before the call. The target is the id that explanationPage gives the step's section.
std::string stepLink(int step, const std::string& text) {
  return "<a href=\"#step-" + std::to_string(step) + "\">" + text + "</a>";
}

bool writeFile(const std::string& path, const std::string& text, const std::string& tool, std::ostream& errors) {
  support::OutputFile file;
  if (!file.create(path) || !writeText(file, text)) {
    errors << tool << ": " << file.error() << "\n";
    return false;
  }
  return true;
}

}  // namespace

// The number is padded to two digits and grows beyond them: step 7 is step-07.png, step 100 is
// step-100.png. Both explain, which writes the files, and explanationPage, which refers to them,
// take the name from here, so they agree.
std::string stepPictureName(int step) {
  char name[32];
  std::snprintf(name, sizeof name, "step-%02d.png", step);
  return name;
}

std::string stepPageName(int step) {
  char name[32];
  std::snprintf(name, sizeof name, "step-%02d-page.png", step);
  return name;
}

// The grey that veils what a step did not write: light, so that the dark
// shades a step writes stand out against it.
constexpr std::uint32_t kVeil = 176;

// Marks the bytes the step wrote, then colours the page as it stood after the step, keeping the
// marked pixels and veiling the others. Each run has to lie within the page and step.after has to
// hold kPageBytes values, since neither is checked here. The result is packed as 0xRRGGBB, because
// the veiled colours need not be in the palette.
std::vector<std::uint32_t> stepPicture(const explain::Step& step, const pc::Dac& dac) {
  const support::Palette8 palette = pc::eightBitPalette(dac);
  std::vector<bool> written(mode13::kPageBytes, false);
  for (const explain::Run& run : step.writes) {
    for (int i = 0; i < run.length; ++i) written[static_cast<std::size_t>(run.offset + i)] = true;
  }
  std::vector<std::uint32_t> picture(mode13::kPageBytes);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const std::size_t entry = 3 * std::size_t{step.after[i]};
    std::uint32_t rgb = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint32_t component = palette[entry + c];
      // One third of the colour and two thirds of the grey: 0 becomes 352 / 3 = 117 and 255
      // becomes 607 / 3 = 202, so veiled pixels keep a trace of the picture and none is darker
      // than 117.
      rgb = rgb << 8 | (written[i] ? component : (component + 2 * kVeil) / 3);
    }
    picture[i] = rgb;
  }
  return picture;
}

// Only looks and makes nothing, so explain can call it before the run and leave no empty folder
// when the run fails. An empty result means no problem was found.
std::optional<std::string> folderProblem(const std::string& directory) {
  std::error_code code;
  const fs::path path(directory);
  if (fs::exists(path, code)) {
    if (!fs::is_directory(path, code)) return "cannot write into " + directory + ": not a folder";
    // Making a file in a folder takes both write and search permission on it.
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
      return "cannot write into " + directory + ": " + std::strerror(errno);
    }
    return std::nullopt;
  }
  // The nearest folder above that exists is where the new ones are made.
  fs::path above = path.parent_path();
  while (!above.empty() && !fs::exists(above, code)) above = above.parent_path();
  // For a/b/c with only a present, the climb ends at a. When no part of a relative path exists it
  // ends at the empty path, which stands for the current folder.
  const std::string parent = above.empty() ? "." : above.string();
  if (!fs::is_directory(parent, code)) return "cannot make " + directory + ": " + parent + " is not a folder";
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return "cannot make " + directory + ": " + std::strerror(errno);
  return std::nullopt;
}

// Builds the whole page in memory, with its style and script inside. Pictures and JSON are named
// without a folder, so the page still works when its folder is moved as a whole. Text from the
// explanation is escaped as it is added. Ids and links number the steps from 1, while the vector
// counts from 0.
std::string explanationPage(const explain::Explanation& explanation) {
  const int count = static_cast<int>(explanation.steps.size());
  const std::string heading = explanation.program + ", frame " + std::to_string(explanation.frame) + ", explained";
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                     escaped(heading) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" +
                     escaped(heading) + "</h1>\n";
  std::string keys = explanation.keys.empty() ? "no keys during the animation"
                                              : "the keys " + explanation.keys + " (each typed after its frame)";
  html += "<p>How " + escaped(explanation.program) + " draws frame " + std::to_string(explanation.frame) +
          " of its run with the start key " + escaped(explanation.startKey) + " and " + escaped(keys) +
          ", step by step: the frame is drawn again from the state the program drew it from, through the "
          "routines the program calls, and every number below is the one those routines computed. Each "
          "picture shows the page after its step at twice its size, the pixels the step wrote in their own "
          "colours and all others veiled in grey.</p>\n";
  // The frame has no picture of its own: the page after the last step serves for it, so there has
  // to be a last step. The words about the 64000 bytes are added only when matchesFrame holds.
  html += "<figure class=\"frame\"><img src=\"" + stepPageName(count) + "\" alt=\"frame " +
          std::to_string(explanation.frame) + " as shown\"><figcaption>Frame " + std::to_string(explanation.frame) +
          " as the screen showed it" +
          (explanation.matchesFrame ? std::string(": after the last step the screen holds all 64000 of its bytes")
                                    : std::string()) +
          ".</figcaption></figure>\n";
  html += "<nav id=\"contents\"><h2>The steps</h2><ol>\n";
  for (int i = 1; i <= count; ++i) {
    html += "<li>" + stepLink(i, escaped(explanation.steps[static_cast<std::size_t>(i - 1)].title)) + "</li>\n";
  }
  html += "</ol><p>The arrow keys left and right go from step to step.</p></nav>\n</header>\n";
  for (int i = 1; i <= count; ++i) {
    const explain::Step& step = explanation.steps[static_cast<std::size_t>(i - 1)];
    html += "<section class=\"step\" id=\"step-" + std::to_string(i) + "\">\n<h2><span class=\"count\">Step " +
            std::to_string(i) + " of " + std::to_string(count) + "</span>" + escaped(step.title) +
            "</h2>\n<p class=\"routine\">" + escaped(step.routine) + "</p>\n<div class=\"body\">\n";
    // Adds up the lengths of the runs, so a byte in two runs would count twice. At 0 the picture
    // is veiled all over, and the caption says so.
    int bytes = 0;
    for (const explain::Run& run : step.writes) bytes += run.length;
    const bool screen = std::holds_alternative<explain::ShowStep>(step.detail);
    const std::string what = bytes == 0 ? std::string("This step writes nothing")
                                        : "This step wrote " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
                                              (screen ? " of the screen" : " of the page");
    // pointsOver draws circles for these same two kinds of step, so a kind added there needs its
    // sentence here.
    const std::string marked = std::holds_alternative<explain::SolidStep>(step.detail)
                                   ? " The circles mark the vertices, numbered."
                               : std::holds_alternative<explain::FaceStep>(step.detail)
                                   ? " The circles mark the face's corners, P1 to P" +
                                         std::to_string(std::get<explain::FaceStep>(step.detail).corners.size()) + "."
                                   : std::string();
    html += "<div class=\"pictures\">\n<figure><div class=\"picture\"><img class=\"written\" src=\"" +
            stepPictureName(i) + "\" alt=\"what step " + std::to_string(i) + " wrote\">" + pointsOver(step) +
            "</div><figcaption>" + what +
            (bytes == 0 ? std::string(": the page is as the step before left it, veiled.")
                        : std::string(", shown in its colours; the rest is veiled.")) +
            marked + "</figcaption></figure>\n<figure><img class=\"page\" src=\"" +
            stepPageName(i) + "\" alt=\"the " + (screen ? "screen" : "page") + " after step " + std::to_string(i) +
            "\"><figcaption>The " + (screen ? "screen" : "page") + " after this step.</figcaption></figure>\n</div>\n";
    html += "<div class=\"numbers\">\n";
    for (const std::string& paragraph : step.text) html += "<p>" + escaped(paragraph) + "</p>\n";
    for (const explain::Table& table : step.tables) appendTable(html, table);
    html += "</div>\n</div>\n<nav class=\"steps\">";
    // The first step gets no link back and the last none forward, as those would lead to ids the
    // page does not have.
    if (i > 1) html += stepLink(i - 1, "&larr; step " + std::to_string(i - 1)) + " &middot; ";
    html += "<a href=\"#contents\">all steps</a>";
    if (i < count) html += " &middot; " + stepLink(i + 1, "step " + std::to_string(i + 1) + " &rarr;");
    html += "</nav>\n</section>\n";
  }
  html += "<footer><p>The same explanation for scripts: <a href=\"explain.json\">explain.json</a>.</p></footer>\n";
  html += std::string("<script>") + kScript + "</script>\n</body>\n</html>\n";
  return html;
}

// Checks the folder, runs the explanation, makes the folder, then writes. A folder or write error
// or an interrupt gives 1, and a run that yields no explanation gives 2. explainFrame has to be
// set by now, which for "last" takes loadKeysFile. Writing stops at the first error, and files
// already written stay.
int explain(const Arguments& arguments, std::ostream& errors) {
  const std::string& directory = arguments.outDirectory;
  if (const std::optional<std::string> problem = folderProblem(directory)) {
    errors << arguments.name << ": " << *problem << "\n";
    return 1;
  }
  explain::Request request;
  request.program = arguments.program;
  request.startKey = arguments.startKey;
  request.keys = arguments.keys;
  request.frame = arguments.explainFrame;
  const explain::Outcome outcome = explain::explainRun(request);
  // Asked before the outcome is read, so an interrupted run is reported as such and not by an
  // error it may have led to.
  if (interrupted()) {
    errors << arguments.name << ": interrupted; nothing written\n";
    return 1;
  }
  if (!outcome.explanation) {
    errors << arguments.name << ": " << outcome.error << "\n";
    return 2;
  }
  const explain::Explanation& explanation = *outcome.explanation;
  std::error_code code;
  fs::create_directories(directory, code);
  // The code is tested and not the return value, which is false when the folder was already there.
  if (code) {
    errors << arguments.name << ": cannot make " << directory << ": " << code.message() << "\n";
    return 1;
  }
  const support::Palette8 palette = pc::eightBitPalette(explanation.state.dac);
  for (std::size_t i = 0; i < explanation.steps.size(); ++i) {
    const explain::Step& step = explanation.steps[i];
    const int number = static_cast<int>(i) + 1;
    const std::vector<std::uint32_t> picture = stepPicture(step, explanation.state.dac);
    support::OutputFile highlighted;
    support::OutputFile plain;
    if (!highlighted.create(pathIn(directory, stepPictureName(number))) ||
        !support::writePicturePng(highlighted, picture.data(), mode13::kPageWidth, mode13::kPageHeight)) {
      errors << arguments.name << ": " << highlighted.error() << "\n";
      return 1;
    }
    if (!plain.create(pathIn(directory, stepPageName(number))) ||
        !support::writeIndexedPng(plain, step.after.data(), mode13::kPageWidth, mode13::kPageHeight, palette)) {
      errors << arguments.name << ": " << plain.error() << "\n";
      return 1;
    }
  }
  if (!writeFile(pathIn(directory, "explain.json"), explain::toJson(explanation), arguments.name, errors)) return 1;
  // Written last, so in a new folder the page appears only once the pictures and the JSON it
  // points to are in place.
  if (!writeFile(pathIn(directory, "index.html"), explanationPage(explanation), arguments.name, errors)) return 1;
  return 0;
}

}  // namespace capture
