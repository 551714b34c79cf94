// Runs in the page (hand it to the WebDriver session's `execute`) before a
// stream starts: where the main thread's time goes while the shell hands a
// page a stream, in a browser without a profiler (WebKitGTK headless).
// - batch parse: each JSON.parse of a text of at least `batchBytes`, which is
//   the shell's delivery of a batch (its bytes and time);
// - batch dispatch: from the end of that parse to the microtask after the
//   delivery returned, the callbacks of every message in the batch;
// - frame callbacks: each requestAnimationFrame callback with the microtasks
//   it queued (a store's publish and the framework's update);
// - gaps: the longest gaps of a timer chain (the main thread's blocks), each
//   with the phases above that fell in it; the rest of a gap is the engine's
//   own work (style, layout, paint, garbage collection) or the process's wait
//   for the processor.
// Read the figures with `readPhases` (also run in the page).
export function watchPhases({ batchBytes = 4096 } = {}) {
	const phases = (window.__phases = { batches: [], frames: [], gaps: [], ticking: true });
	const parse = JSON.parse;
	JSON.parse = function (text, reviver) {
		if (typeof text !== 'string' || text.length < batchBytes) return parse(text, reviver);
		const start = performance.now();
		const value = parse(text, reviver);
		const parsed = performance.now();
		const batch = [start, parsed, parsed, text.length];
		phases.batches.push(batch);
		queueMicrotask(() => (batch[2] = performance.now()));
		return value;
	};
	const frame = window.requestAnimationFrame.bind(window);
	window.requestAnimationFrame = (callback) =>
		frame((now) => {
			const start = performance.now();
			const entry = [start, start];
			phases.frames.push(entry);
			try {
				callback(now);
			} finally {
				queueMicrotask(() => (entry[1] = performance.now()));
			}
		});
	let last = performance.now();
	const tick = () => {
		const now = performance.now();
		if (now - last > 20) phases.gaps.push([last, now]);
		last = now;
		if (phases.ticking) setTimeout(tick, 1);
	};
	setTimeout(tick, 1);
}

// Runs in the page: the figures `watchPhases` gathered, in milliseconds.
export function readPhases({ top = 6 } = {}) {
	const phases = window.__phases;
	phases.ticking = false;
	const sum = (list, f) => list.reduce((total, item) => total + f(item), 0);
	const max = (list, f) => list.reduce((most, item) => Math.max(most, f(item)), 0);
	const { batches, frames, gaps } = phases;
	const within = (list, [from, to]) => list.filter(([start]) => start >= from && start < to);
	const longest = [...gaps].sort((a, b) => b[1] - b[0] - (a[1] - a[0])).slice(0, top);
	function timeline([from, to], batches, frames) {
		const steps = [
			...batches
				.filter(([start]) => start >= from && start < to)
				.map((b) => [
					b[0],
					b[2],
					`b ${(b[1] - b[0]).toFixed(0)}+${(b[2] - b[1]).toFixed(0)} ${(b[3] / 1024).toFixed(0)}K`
				]),
			...frames
				.filter(([start]) => start >= from && start < to)
				.map((f) => [f[0], f[1], `f ${(f[1] - f[0]).toFixed(0)}`])
		].sort((a, b) => a[0] - b[0]);
		let at = from;
		const out = [];
		for (const [start, end, label] of steps) {
			out.push(`(${(start - at).toFixed(0)}) ${label}`);
			at = end;
		}
		out.push(`(${(to - at).toFixed(0)})`);
		return out;
	}
	return {
		batches: {
			count: batches.length,
			bytes: sum(batches, (b) => b[3]),
			largest: max(batches, (b) => b[3]),
			parse: sum(batches, (b) => b[1] - b[0]),
			parseMax: max(batches, (b) => b[1] - b[0]),
			dispatch: sum(batches, (b) => b[2] - b[1]),
			dispatchMax: max(batches, (b) => b[2] - b[1])
		},
		frames: {
			count: frames.length,
			total: sum(frames, (f) => f[1] - f[0]),
			max: max(frames, (f) => f[1] - f[0])
		},
		span: batches.length > 0 ? batches[batches.length - 1][2] - batches[0][0] : 0,
		// The longest block, step by step: b = batch [parse, dispatch, KiB],
		// f = frame callback, each after the idle or engine time before it.
		timeline: longest.length === 0 ? [] : timeline(longest[0], batches, frames),
		gaps: longest.map((gap) => {
			const inBatches = within(batches, gap);
			const inFrames = within(frames, gap);
			const parse = sum(inBatches, (b) => b[1] - b[0]);
			const dispatch = sum(inBatches, (b) => b[2] - b[1]);
			const drawn = sum(inFrames, (f) => f[1] - f[0]);
			return {
				at: gap[0] - (batches[0]?.[0] ?? gap[0]),
				length: gap[1] - gap[0],
				batches: inBatches.length,
				bytes: sum(inBatches, (b) => b[3]),
				parse,
				dispatch,
				frames: inFrames.length,
				frameWork: drawn,
				rest: gap[1] - gap[0] - parse - dispatch - drawn
			};
		})
	};
}

// Prints what `readPhases` answered.
export function printPhases(p) {
	const ms = (value) => `${value.toFixed(1)} ms`;
	const b = p.batches;
	console.log('  phases in the page (PROFILE=1)');
	console.log(
		`    batches ${b.count}, ${(b.bytes / 1e6).toFixed(1)} MB, largest ${(b.largest / 1024).toFixed(0)} KiB, over ${ms(p.span)}`
	);
	console.log(`    batch parse     total ${ms(b.parse)}, longest ${ms(b.parseMax)}`);
	console.log(`    batch dispatch  total ${ms(b.dispatch)}, longest ${ms(b.dispatchMax)}`);
	console.log(
		`    frame callbacks ${p.frames.count}, total ${ms(p.frames.total)}, longest ${ms(p.frames.max)}`
	);
	console.log('    longest blocks: at, length = parse + dispatch + frame work + rest (engine)');
	for (const g of p.gaps)
		console.log(
			`      +${g.at.toFixed(0)} ms  ${ms(g.length)} = ${ms(g.parse)} + ${ms(g.dispatch)} + ${ms(g.frameWork)} + ${ms(g.rest)}  (${g.batches} batches, ${(g.bytes / 1024).toFixed(0)} KiB, ${g.frames} frames)`
		);
	if (p.timeline.length > 0)
		console.log(
			`    the longest, step by step ((engine or idle ms) b parse+dispatch size, f frame): ${p.timeline.join(' ')}`
		);
}
