// For the dealer's page that shows korvan in a frame:
//
//   <iframe src="https://valuations.example/cgi-bin/korvan.exe/form?Company=Acme"
//           title="Vehicle valuation" data-korvan></iframe>
//   <script src="https://valuations.example/cgi-bin/js/korvan-embed.js" defer></script>
//
// korvan's pages tell their height (js/korvan-frame.js); this sets each
// korvan frame's height to it, so the form shows whole without a scroll
// bar of its own. A message counts only when it comes from that frame's
// own window and from the origin of the frame's src: no other frame or
// window of the page can resize it.
(function () {
  'use strict';

  // A height no page of the wizard comes near: a message that claims more
  // cannot make the frame swallow the dealer's page.
  var MAX_HEIGHT = 10000;

  function originOf(src) {
    try {
      return new URL(src, document.baseURI).origin;
    } catch (e) {
      return null;
    }
  }

  function korvanFrameOf(event) {
    var frames = document.querySelectorAll('iframe[data-korvan]');
    for (var i = 0; i < frames.length; i++) {
      var frame = frames[i];
      if (frame.contentWindow === event.source && originOf(frame.src) === event.origin) return frame;
    }
    return null;
  }

  window.addEventListener('message', function (event) {
    var data = event.data;
    if (!data || data.type !== 'korvan:height') return;
    var height = Number(data.height);
    if (!isFinite(height) || height <= 0) return;
    var frame = korvanFrameOf(event);
    if (!frame) return;
    frame.style.height = Math.min(Math.ceil(height), MAX_HEIGHT) + 'px';
  });
})();
