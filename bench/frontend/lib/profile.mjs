// A CPU profile of a Chromium page while a benchmark runs, printed as the
// functions that took the most time themselves. Used when PROFILE=1.

/** Starts sampling; the answer's `print()` stops and prints the top functions. */
export async function profileCpu(page, top = 25) {
	const cdp = await page.context().newCDPSession(page);
	await cdp.send('Profiler.enable');
	await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
	await cdp.send('Profiler.start');
	return {
		async print() {
			const { profile } = await cdp.send('Profiler.stop');
			const byId = new Map(profile.nodes.map((node) => [node.id, node]));
			const own = new Map();
			profile.samples.forEach((id, k) => {
				const { callFrame } = byId.get(id);
				const key = `${callFrame.functionName || '(anon)'} ${callFrame.url.split('/').pop()}:${callFrame.lineNumber}`;
				own.set(key, (own.get(key) ?? 0) + (profile.timeDeltas[k] ?? 0));
			});
			for (const [key, us] of [...own].sort((a, b) => b[1] - a[1]).slice(0, top))
				console.log(`${(us / 1000).toFixed(0).padStart(7)} ms  ${key}`);
		}
	};
}
