// The page's side of the game (runs inside the generated module, before it).
//
// The player's data folder /data lives in the browser's IndexedDB: it is read
// in before main() runs, and saved again after every frame that wrote to it
// (writes coalesced, never waited for), and when the page is hidden or left.
// Audio starts on the first tap, the only moment a browser allows it.

// Arguments from the page's address, for main().
Module['arguments'] = (function () {
  var params = new URLSearchParams(location.search);
  var names = { scene: '--scene', clock: '--clock', seed: '--seed', channel: '--channel-id', sdk: '--sdk',
                hold: '--hold' };
  var args = [];
  Object.keys(names).forEach(function (key) {
    if (params.has(key)) args.push(names[key], params.get(key));
  });
  return args;
})();

var velnorData = {
  dirty: false,     // written since the last save began
  saving: false,
  saves: 0,         // saves finished
  failures: 0,
  retryAt: 0,       // after a failure, no new try before this time
  firstFrameAt: 0,  // performance.now() after the first frame callback
};

function velnorInData(path) {
  return typeof path === 'string' && (path === '/data' || path.indexOf('/data/') === 0);
}

// Saves the data folder unless a save is under way; what is written meanwhile
// goes in the next one, started as soon as this one ends.
function velnorSave() {
  if (!velnorData.dirty || velnorData.saving || performance.now() < velnorData.retryAt) return;
  velnorData.dirty = false;
  velnorData.saving = true;
  FS.syncfs(false, function (err) {
    velnorData.saving = false;
    if (err) {
      velnorData.failures++;
      velnorData.dirty = true;
      velnorData.retryAt = performance.now() + 1000;
      console.error('velnor: the data could not be saved in the browser: ' + err);
      return;
    }
    velnorData.saves++;
    velnorSave();
  });
}

// Every change to the data folder goes through these.
function velnorWatchWrites() {
  function watch(name, pathOf) {
    var original = FS[name];
    FS[name] = function () {
      var result = original.apply(FS, arguments);
      if (velnorInData(pathOf.apply(null, arguments))) velnorData.dirty = true;
      return result;
    };
  }
  var byPath = function (path) { return path; };
  watch('write', function (stream) { return stream && stream.path; });
  watch('ftruncate', function (fd) { var s = FS.getStream(fd); return s && s.path; });
  watch('truncate', byPath);
  watch('unlink', byPath);
  watch('rmdir', byPath);
  watch('mkdir', byPath);
  watch('rename', function (from, to) { return velnorInData(from) ? from : to; });
}

Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('velnor-data');
  FS.syncfs(true, function (err) {
    if (err) console.error('velnor: the saved data could not be read: ' + err);
    velnorWatchWrites();
    removeRunDependency('velnor-data');
  });
});

// After each frame callback: a frame that wrote starts a save.
Module['postMainLoop'] = function () {
  if (!velnorData.firstFrameAt) velnorData.firstFrameAt = performance.now();
  velnorSave();
};

document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') velnorSave();
});
window.addEventListener('pagehide', velnorSave);

// Browsers start sound only from a tap, a click or a key; SDL's own resume
// listens to touchstart, which does not count, and only once.
(function () {
  var events = ['touchend', 'pointerup', 'mousedown', 'keydown'];
  function done() { events.forEach(function (e) { document.removeEventListener(e, resume, true); }); }
  function resume() {
    var sdl = Module['SDL2'];
    var ctx = sdl && sdl.audioContext;
    if (!ctx) return;
    if (ctx.state === 'running') return done();
    ctx.resume().then(function () { if (ctx.state === 'running') done(); }, function () { /* the next tap */ });
  }
  events.forEach(function (e) { document.addEventListener(e, resume, true); });
})();

// For the page's tests: the game's frame counter and input hold, where the
// interface objects are, and the data folder.
Module['velnor'] = {
  state: function () { return JSON.parse(UTF8ToString(Module['_velnor_state']())); },
  hold: function (frame, scene) { ccall('velnor_hold', null, ['number', 'string'], [frame, scene || '']); },
  objectRect: function (name) {
    return JSON.parse(UTF8ToString(ccall('velnor_object_rect', 'number', ['string'], [name])));
  },
  timeHeadless: function (scene, script, seconds) {
    return ccall('velnor_time_headless', 'number', ['string', 'string', 'number'], [scene, script, seconds]);
  },
  data: function () {
    return { dirty: velnorData.dirty, saving: velnorData.saving, saves: velnorData.saves,
             failures: velnorData.failures, firstFrameAt: velnorData.firstFrameAt };
  },
  readDataFile: function (name) { return Array.from(FS.readFile('/data/' + name)); },
  dataFiles: function () { return FS.readdir('/data').filter(function (n) { return n !== '.' && n !== '..'; }); },
};
