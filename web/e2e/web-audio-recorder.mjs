// An init script for browser tests that records what a page does with Web
// Audio, in window.__audio: the AudioContexts made (`contexts`), the number of
// media-element source nodes made (`sourceNodes`), every connect() of such a
// node with the time and whether it went to the context's destination
// (`connects`), the audio elements made with `new Audio()` (`elements`) and
// the "pause" events of those elements (`pauses`).
export function recordWebAudio() {
  const audio = (window.__audio = { contexts: [], sourceNodes: 0, connects: [], elements: [], pauses: 0 });
  const NativeContext = window.AudioContext;
  window.AudioContext = class extends NativeContext {
    constructor(...args) {
      super(...args);
      audio.contexts.push(this);
    }
  };
  const createSource = NativeContext.prototype.createMediaElementSource;
  NativeContext.prototype.createMediaElementSource = function (element) {
    audio.sourceNodes += 1;
    return createSource.call(this, element);
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (this instanceof MediaElementAudioSourceNode) {
      audio.connects.push({
        at: performance.now(),
        to: target === this.context.destination ? 'destination' : target?.constructor?.name ?? String(target),
      });
    }
    return connect.call(this, target, ...rest);
  };
  const NativeAudio = window.Audio;
  window.Audio = function (...args) {
    const element = new NativeAudio(...args);
    element.addEventListener('pause', () => {
      audio.pauses += 1;
    });
    audio.elements.push(element);
    return element;
  };
  window.Audio.prototype = NativeAudio.prototype;
}
