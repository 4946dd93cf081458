/*
 * Holds the stylesheet and the script of the replay page as text. In the page, loading the map
 * image sizes the canvas and then either plays the tracks or draws them whole, and the replay
 * button plays them again. Each frame is repainted from nothing: the image, then the course, then
 * the track points reached by that time. Both functions return views of string literals, which
 * stay valid for the whole run.
 */
#include "app/services/html_track_export.h"

namespace korvalt {

// The page's look: dark, a green-buttoned bar, the map at full width, compact hunt tables.
std::string_view replayPageStyle() {
    // The selectors bar, status and hunt must match the ids in the page's markup. The canvas rule
    // scales only how the map is displayed, to the width of the page; the drawing units stay those
    // the script sets from the image, so a 2000 px wide map shown 1000 px wide still takes x
    // coordinates up to 2000.
    return R"CSS(body{margin:0;background:#121212;color:#eee;font-family:system-ui,-apple-system,"Segoe UI",Roboto,Arial,sans-serif}
#bar{background:#1E2A24;display:flex;flex-wrap:wrap;gap:6px;align-items:center;padding:6px 8px}
#bar button{background:#2E7D4F;color:#fff;border:0;border-radius:6px;padding:6px 14px;font-size:14px;cursor:pointer}
#status{font-size:12px;opacity:.8}
canvas{display:block;width:100%;height:auto;background:#000}
#hunt{max-width:960px;padding:8px}
#hunt table{border-collapse:collapse;margin:6px 0 14px;font-size:13px}
#hunt th,#hunt td{border:1px solid #333;padding:3px 8px;text-align:right}
#hunt th{background:#1E2A24}
)CSS";
}

// Runs after the constants MAP, COURSE, TRACKS, ANIMATE, T_FINISH and T_PLAY. Canvas units are
// image pixels, so course and track pixels are drawn as they are.
std::string_view replayPageScript() {
    // The JS delimiter is needed because the rgba colour contains a parenthesis followed by a
    // quote, which would end a plain raw string. The elements map, status and replay must exist
    // before this runs, as it looks them up at once. Play time is scaled from wall time: with
    // T_FINISH 600 and T_PLAY 10, 2.5 s after the start u is 0.25 and points up to 150 s are
    // drawn. The marker radius is 1.2% of the image's short side but at least 8: 12 for 1000 px, 8
    // for 500. MAP is assigned last, once the handlers are set.
    return R"JS((function () {
  "use strict";
  var canvas = document.getElementById("map");
  var ctx = canvas.getContext("2d");
  var statusEl = document.getElementById("status");
  var replayBtn = document.getElementById("replay");
  var img = new Image();
  var frame = 0;

  function setStatus(text) { statusEl.textContent = text; }
  function shortSide() { return Math.min(canvas.width, canvas.height); }

  function circle(x, y, r) {
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
  }

  function drawCourse() {
    var r = Math.max(8, 0.012 * shortSide());
    var fill = "rgba(255, 0, 0, 0.15)";
    ctx.save();
    ctx.strokeStyle = "#FF0000";
    ctx.fillStyle = fill;
    ctx.lineWidth = Math.max(2, r / 4);
    var legs = [];
    if (COURSE.start) legs.push(COURSE.start);
    COURSE.controls.forEach(function (c) { legs.push([c.x, c.y]); });
    if (legs.length > 1) {
      ctx.beginPath();
      ctx.moveTo(legs[0][0], legs[0][1]);
      for (var i = 1; i < legs.length; i++) ctx.lineTo(legs[i][0], legs[i][1]);
      ctx.stroke();
    }
    if (COURSE.start) {
      var sx = COURSE.start[0], sy = COURSE.start[1];
      ctx.beginPath();
      ctx.moveTo(sx, sy - r);
      ctx.lineTo(sx + 0.9 * r, sy + 0.7 * r);
      ctx.lineTo(sx - 0.9 * r, sy + 0.7 * r);
      ctx.closePath();
      ctx.fill();
      ctx.stroke();
    }
    ctx.font = Math.round(r) + "px sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    COURSE.controls.forEach(function (c) {
      ctx.fillStyle = fill;
      circle(c.x, c.y, r);
      ctx.fill();
      ctx.stroke();
      if (c.isFinish) {
        circle(c.x, c.y, 0.65 * r);
        ctx.stroke();
      }
      if (c.label) {
        ctx.fillStyle = "#FFFFFF";
        ctx.fillText(c.label, c.x, c.y);
      }
    });
    ctx.restore();
  }

  function drawTracks(t) {
    var width = Math.max(2, 0.004 * shortSide());
    TRACKS.forEach(function (track) {
      var pts = track.points.filter(function (p) { return p[2] <= t + 0.000001; });
      if (pts.length < 2) return;
      ctx.save();
      ctx.strokeStyle = track.color;
      ctx.fillStyle = track.color;
      ctx.lineWidth = width;
      ctx.lineJoin = "round";
      ctx.lineCap = "round";
      ctx.beginPath();
      ctx.moveTo(pts[0][0], pts[0][1]);
      for (var i = 1; i < pts.length; i++) ctx.lineTo(pts[i][0], pts[i][1]);
      ctx.stroke();
      var last = pts[pts.length - 1];
      circle(last[0], last[1], 1.8 * width);
      ctx.fill();
      ctx.restore();
    });
  }

  function drawAt(t) {
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(img, 0, 0);
    drawCourse();
    drawTracks(t);
  }

  function lastTime() {
    var m = 0;
    TRACKS.forEach(function (track) {
      track.points.forEach(function (p) { if (p[2] > m) m = p[2]; });
    });
    return m;
  }

  function replay() {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    var started = performance.now();
    setStatus("Play " + T_FINISH.toFixed(0) + "s in " + T_PLAY.toFixed(1) + "s wall");
    function step() {
      var u = Math.min(1, (performance.now() - started) / (T_PLAY * 1000));
      var t = u * T_FINISH;
      drawAt(t);
      if (u >= 1) {
        frame = 0;
        setStatus("Play finished");
        return;
      }
      setStatus("t=" + t.toFixed(1) + "s / " + T_FINISH.toFixed(0) + "s");
      frame = requestAnimationFrame(step);
    }
    frame = requestAnimationFrame(step);
  }

  img.onload = function () {
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    if (ANIMATE) {
      replay();
    } else {
      drawAt(lastTime());
      setStatus("Show \u2014 static tracks");
    }
  };
  img.onerror = function () { setStatus("The map image could not be shown"); };
  replayBtn.addEventListener("click", replay);
  img.src = MAP;
})();
)JS";
}

}  // namespace korvalt
