/*
 * Builds the HTML for "/": a fixed object element, buttons that call named methods on it through a
 * small script, and then either a script tag that loads ovalink.js from the control host or
 * instructions for starting one. The host address passes through AttributeSafe before it is placed
 * inside a double-quoted attribute.
 */
#include "tools/qvsim/video/control_page.h"

namespace qvsim {
namespace {

// Only characters that cannot leave the attribute they are written into.
std::string AttributeSafe(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"' && c != '<' && c != '>' && c != '&' && c != '\'' && static_cast<unsigned char>(c) >= 0x20) out += c;
  return out;
}

}  // namespace

std::string ControlPage(const std::string& hostUrl) {
  std::string base = AttributeSafe(hostUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // call awaits whatever the control's method returns, so both a plain value and a promise end up
  // shown in the result span.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Live view</title>\n"
      "<style>body{font:14px Arial,sans-serif;margin:12px} #calls button{margin:2px}</style>\n</head>\n<body>\n"
      "<object id=\"ovalink\" data=\"OVALINK.OvalinkCtrl.1\" width=\"800\" height=\"600\">\n"
      "  <param name=\"ServerURL\" value=\"NULL\">\n"
      "  <param name=\"PreCamSet\" value=\"TRUE\">\n"
      "  <param name=\"CamSrc1\" value=\"true\">\n"
      "  <param name=\"CamSrc2\" value=\"true\">\n"
      "</object>\n"
      "<p id=\"calls\">\n"
      "  <button onclick=\"call('JS_RotateCamera')\">Rotate</button>\n"
      "  <button onclick=\"call('JS_Record', 1)\">Record camera 1</button>\n"
      "  <button onclick=\"call('JS_Snapshot', 1)\">Snapshot camera 1</button>\n"
      "  <button onclick=\"call('JS_OpenPlayer')\">Player</button>\n"
      "  <button onclick=\"call('JS_OpenCameraPTZ', 1)\">PTZ camera 1</button>\n"
      "  <button onclick=\"call('JS_OpenCameraCfg', 1)\">Camera 1 settings</button>\n"
      "  <button onclick=\"call('JS_OpenServerCfg')\">Server settings</button>\n"
      "  <button onclick=\"call('JS_OpenBeepDoMaskCtrl')\">Beep/relay mask</button>\n"
      "  <button onclick=\"call('JS_OpenDiskManager')\">Disk Manager</button>\n"
      "  <span id=\"result\"></span>\n"
      "</p>\n"
      "<script>\n"
      "async function call(name, ...args) {\n"
      "  const value = await document.getElementById('ovalink')[name](...args);\n"
      "  document.getElementById('result').textContent = name + ' returned ' + value;\n"
      "}\n"
      "</script>\n";
  // base is also empty when hostUrl held only slashes or characters that AttributeSafe drops.
  if (base.empty()) {
    page += "<p>No control host is known to this server: start it with <code>--host-url "
            "http://127.0.0.1:8090</code> and run <code>mirado-host --allow-origin</code> with this page's "
            "origin.</p>\n";
  } else {
    page += "<script src=\"" + base + "/ovalink.js\"></script>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace qvsim
