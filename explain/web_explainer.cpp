// web_explainer.cpp - the explainer for the web page: a WebAssembly module of
// its own (explainer.js, explainer.wasm) beside the programs' module. The
// page's program runs in that one; asked to explain the frame on its screen,
// the page hands this one the run's keys as it recorded them, and gets the
// frame explained (explain.h), run again here on a headless machine of this
// module's own, so the running program is not touched.
//
//   const explainer = await createExplainer();
//   const json = explainer.ccall('explain_frame', 'string', ['string', 'string', 'number'],
//                                ['distance_demo', recordedKeys, frame]);
//   JSON.parse(json)   // explain::toJson's explanation, or {"error": "one line"}
#include <string>

#include "explain/explain.h"
#include "programs/programs.h"
#include "replay/key_script.h"

// The frame `frame` of a run of `program` with the keys of `script` (a key
// script's text, replay/key_script.h; its header may be the only line),
// explained, as JSON. Valid until the next call.
extern "C" const char* explain_frame(const char* program, const char* script, int frame) {
  static std::string json;
  const pc::Program* named = programs::find(program);
  if (named == nullptr) {
    json = explain::errorJson(std::string("no program named '") + program + "' (" + programs::names() + ")");
    return json.c_str();
  }
  const replay::ScriptRead read = replay::parseKeyScript(script, "keys", program);
  if (!read.ok) {
    json = explain::errorJson(read.error);
    return json.c_str();
  }
  explain::Request request;
  request.program = named;
  if (read.script.startKey) request.startKey = *read.script.startKey;
  request.keys = read.script.keys;
  request.frame = frame;
  const explain::Outcome outcome = explain::explainRun(request);
  json = outcome.explanation ? explain::toJson(*outcome.explanation) : explain::errorJson(outcome.error);
  return json.c_str();
}
