// Start-up benchmark: launches each program through WebKitWebDriver (the same
// way for both), measures the time from the launch request to the start
// page's load event and to its first rendering, then the round trip of `app_profile` called
// from the page, and prints the figures with the ratio app / bare window.
//
//   node run.mjs --app <quilo> --bare <quilo_bench_bare_window> [--rounds 5] [--calls 200]
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { Driver, waitFor } from '../../tests/e2e/lib/webdriver.mjs';

const { values } = parseArgs({
	options: {
		app: { type: 'string' },
		bare: { type: 'string' },
		rounds: { type: 'string', default: '5' },
		calls: { type: 'string', default: '200' }
	}
});
if (!values.app || !values.bare) {
	console.error('usage: node run.mjs --app <quilo> --bare <bare window> [--rounds n] [--calls n]');
	process.exit(2);
}
const rounds = Number(values.rounds);
const calls = Number(values.calls);

const median = (xs) => {
	const s = [...xs].sort((a, b) => a - b);
	return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function measure(binary) {
	const home = await mkdtemp(join(tmpdir(), 'quilo-bench-'));
	const env = {
		...process.env,
		HOME: home,
		XDG_DATA_HOME: join(home, 'data'),
		XDG_CONFIG_HOME: join(home, 'config'),
		XDG_CACHE_HOME: join(home, 'cache')
	};
	const driver = await Driver.start({ env });
	try {
		const launched = Date.now();
		const session = await driver.session(binary, ['--automation']);
		await session.setTimeouts(120_000);
		// WebKitGTK under Xvfb does not always report paint timing, so first paint
		// is taken as the first moment the router has rendered the start page
		// (polled every 10 ms, the same for both programs); the load event is
		// exact and printed too.
		const shown = await waitFor(
			'the start page is rendered',
			() =>
				session.execute('read the page state', () => {
					if (
						location.origin !== 'quilo://localhost' ||
						!document.getElementById('svelte-announcer')
					)
						return false;
					const nav = performance.getEntriesByType('navigation')[0];
					const fcp = performance.getEntriesByName('first-contentful-paint')[0];
					return {
						rendered: fcp
							? performance.timeOrigin + fcp.startTime
							: performance.timeOrigin + performance.now(),
						loaded: performance.timeOrigin + (nav?.loadEventEnd ?? 0)
					};
				}),
			{ timeoutMs: 60_000, intervalMs: 10 }
		);
		const trips = await session.run(
			'time the app_profile round trips',
			async (calls) => {
				// The page's clock is coarse (about 1 ms), so the calls are timed together.
				const start = performance.now();
				for (let i = 0; i < calls; i++) {
					const response = await fetch('ipc://localhost/app_profile', {
						method: 'POST',
						headers: { 'Content-Type': 'application/json' },
						body: '{}'
					});
					await response.json();
				}
				return (performance.now() - start) / calls;
			},
			calls
		);
		if (trips.rejected !== undefined) throw new Error(`round trips failed: ${trips.rejected}`);
		await session.close();
		return {
			loaded: shown.loaded - launched,
			rendered: shown.rendered - launched,
			roundTrip: trips.value
		};
	} finally {
		await driver.stop();
		await rm(home, { recursive: true, force: true });
	}
}

const results = { app: [], bare: [] };
for (let round = 0; round < rounds; round++) {
	// Alternate so that a warming disk cache favours neither side.
	for (const [name, binary] of round % 2
		? [
				['bare', values.bare],
				['app', values.app]
			]
		: [
				['app', values.app],
				['bare', values.bare]
			]) {
		results[name].push(await measure(binary));
	}
}

const row = (label, key, unit) => {
	const app = median(results.app.map((r) => r[key]));
	const bare = median(results.bare.map((r) => r[key]));
	console.log(
		`${label.padEnd(34)} app ${app.toFixed(2).padStart(9)} ${unit}   bare ${bare.toFixed(2).padStart(9)} ${unit}   ratio ${(app / bare).toFixed(2)}`
	);
};
console.log(`medians of ${rounds} launches each, ${calls} calls per launch`);
row('launch to load event', 'loaded', 'ms');
row('launch to start page rendered', 'rendered', 'ms');
row('app_profile round trip (mean)', 'roundTrip', 'ms');
