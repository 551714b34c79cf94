// Runs in the page (hand it to Playwright's `evaluate` or the WebDriver
// session's `execute`): how the main thread fares while an output pane fills.
// A timer chain (its longest gap is the longest block), a frame chain (its
// longest gap is the longest wait for a frame), the browser's long-task
// entries where it reports them ([start, duration] in `long`), and, on the
// page's clock, when the pane first holds `first` and when it first ends with
// `last`. Read `window.__watch`; set its `ticking` to false to stop the chains.
//   pane   the pane's selector
//   first  a text of the stream's lines (optional)
//   last   the text the pane ends with once the last line is drawn
export function watchPane({ pane, first = null, last }) {
	const watch = (window.__watch = {
		start: null,
		first: null,
		done: null,
		longestBlock: 0,
		longestFrame: 0,
		long: [],
		ticking: true
	});
	try {
		new PerformanceObserver((list) => {
			for (const e of list.getEntries())
				watch.long.push([Math.round(e.startTime), Math.round(e.duration)]);
		}).observe({ type: 'longtask' });
	} catch {
		// WebKit has no long-task entries: the chains still measure.
	}
	let lastTick = performance.now();
	const tick = () => {
		const now = performance.now();
		watch.longestBlock = Math.max(watch.longestBlock, now - lastTick);
		lastTick = now;
		if (watch.ticking) setTimeout(tick, 1);
	};
	setTimeout(tick, 1);
	let lastFrame = null;
	const frame = (now) => {
		if (lastFrame !== null) watch.longestFrame = Math.max(watch.longestFrame, now - lastFrame);
		lastFrame = now;
		if (watch.ticking) requestAnimationFrame(frame);
	};
	requestAnimationFrame(frame);
	new MutationObserver(() => {
		if (watch.done !== null) return;
		const text = document.querySelector(pane)?.textContent ?? '';
		if (first !== null && watch.first === null && text.includes(first))
			watch.first = performance.now();
		if (text.endsWith(last)) watch.done = performance.now();
	}).observe(document.body, { childList: true, subtree: true, characterData: true });
}
