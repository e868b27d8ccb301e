// Runs inside window "main" of the real executable as the body of an async
// function (instance_window_test.cpp drives it): says when the page is
// ready, then waits for the window to get the focus back after the test has
// given it to another window and launched the program a second time.
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const focusEvents = [];
window.addEventListener('focus', () => focusEvents.push('focus'));
window.addEventListener('blur', () => focusEvents.push('blur'));
console.log('INSTANCE-READY');
// Bounded: the self-test's own time limit ends the run anyway.
for (let waited = 0; waited < 15000; waited += 100) {
  if (focusEvents.includes('blur') && focusEvents[focusEvents.length - 1] === 'focus') break;
  await wait(100);
}
return { focusEvents, hasFocus: document.hasFocus(), href: location.href };
