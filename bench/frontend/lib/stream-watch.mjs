// Runs in the page (hand it to Playwright's `evaluate` or the WebDriver
// session's `execute`): a timer chain whose longest gap is the main thread's
// longest block (and, where the browser reports them, its long tasks as
// [start, duration] in `long`), and an observer noting, on the page's clock, when the first
// row and the closing row of a stream are drawn. Read `window.__watch`; set
// its `ticking` to false to stop the chain.
//   scope  the element the stream is drawn in (a selector)
//   first  a row's selector, inside it
//   done   the closing row's selector, inside it; `doneText` that row's text, if any
export function watchStream({ scope, first, done, doneText = null }) {
	const watch = (window.__watch = { first: null, done: null, longest: 0, long: [], ticking: true });
	try {
		new PerformanceObserver((list) => {
			for (const e of list.getEntries())
				watch.long.push([Math.round(e.startTime), Math.round(e.duration)]);
		}).observe({ type: 'longtask' });
	} catch {
		// WebKit has no long-task entries: the timer chain still measures.
	}
	let last = performance.now();
	const tick = () => {
		const now = performance.now();
		watch.longest = Math.max(watch.longest, now - last);
		last = now;
		if (watch.ticking) setTimeout(tick, 1);
	};
	setTimeout(tick, 1);
	new MutationObserver(() => {
		const section = document.querySelector(scope);
		if (!section) return;
		if (watch.first === null && section.querySelector(first)) watch.first = performance.now();
		const closing = [...section.querySelectorAll(done)];
		if (
			watch.done === null &&
			closing.some((row) => !doneText || row.textContent.includes(doneText))
		)
			watch.done = performance.now();
	}).observe(document.body, { childList: true, subtree: true, characterData: true });
}
