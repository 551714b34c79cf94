// A page function for the long-list figures (pass it to `page.evaluate`):
// clicks `click`, waits for the first `row` drawn, then scrolls the list's
// scrolling element to its end, a frame at a time, until `last` is drawn.
// Answers both times in milliseconds: [first rows, last reached].
export async function firstAndLast({ click, row, last }) {
	const frame = () => new Promise((r) => requestAnimationFrame(r));
	const start = performance.now();
	document.querySelector(click).click();
	while (!document.querySelector(row)) await frame();
	await frame();
	const first = performance.now() - start;
	const end = performance.now();
	let scroller = document.querySelector(row).parentElement;
	while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY))
		scroller = scroller.parentElement;
	while (!document.querySelector(last)) {
		scroller.scrollTop = scroller.scrollHeight;
		await frame();
	}
	return [first, performance.now() - end];
}
