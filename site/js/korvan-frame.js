// Loaded by korvan's pages. When a page is shown in a frame on a dealer's
// site, it tells the page around it how tall it is, on load and whenever
// its height changes, so that the frame can grow to fit it and no inner
// scroll bar hides the form. Only the height is sent, nothing of the
// visit, so any parent may hear it (targetOrigin '*'); which parents may
// frame the page at all is the Content-Security-Policy header's business.
(function () {
  'use strict';
  if (window.parent === window) return;

  var lastHeight = -1;

  function sendHeight() {
    var height = document.documentElement.scrollHeight;
    if (height === lastHeight) return;
    lastHeight = height;
    window.parent.postMessage({ type: 'korvan:height', height: height }, '*');
  }

  function start() {
    sendHeight();
    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(sendHeight).observe(document.documentElement);
    } else {
      window.addEventListener('resize', sendHeight);
    }
  }

  // Late images and style sheets change the height after the document is
  // parsed: the load event catches what the observer has not yet.
  window.addEventListener('load', sendHeight);
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
