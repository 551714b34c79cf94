// A page function for the long-list figures (pass it to `page.evaluate`):
// clicks `click`, waits for the first `row` drawn, then scrolls the list's
// scrolling element to its end, a frame at a time, until `last` is drawn.
// Answers both times in milliseconds: [first rows, last reached]. With
// `settle` (ms), it first waits that long after the click while the rows
// beyond the view follow, and adds { rows, longest }: the rows in the
// document with the first drawing, and the longest main-thread task meanwhile.
export async function firstAndLast({ click, row, last, settle = 0 }) {
	const frame = () => new Promise((r) => requestAnimationFrame(r));
	const tasks = [];
	if (settle > 0)
		new PerformanceObserver((list) => tasks.push(...list.getEntries())).observe({
			type: 'longtask'
		});
	const start = performance.now();
	document.querySelector(click).click();
	while (!document.querySelector(row)) await frame();
	await frame();
	const first = performance.now() - start;
	const rows = document.querySelectorAll(row).length;
	while (performance.now() - start < settle) await frame();
	const longest = Math.max(0, ...tasks.map((t) => t.duration));
	const end = performance.now();
	let scroller = document.querySelector(row).parentElement;
	while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY))
		scroller = scroller.parentElement;
	while (!document.querySelector(last)) {
		scroller.scrollTop = scroller.scrollHeight;
		await frame();
	}
	const reached = performance.now() - end;
	return settle > 0 ? [first, reached, { rows, longest }] : [first, reached];
}
