// Start-up benchmark: launches each program through WebKitWebDriver (the same
// way for both), measures the time from the launch request to the start
// page's load event and to its first rendering, where that time goes (the
// programs' own start-up marks, see common/startup_marks.hpp), the peak
// resident memory of the main process 8 s after the launch, then the round
// trip of `app_profile` called from the page, and prints the figures with the
// ratio app / bare window.
//
//   node run.mjs --app <quilo> --bare <quilo_bench_bare_window> [--before <an earlier quilo>]
//                [--rounds 7] [--calls 200]
//
// With --before, an earlier build of the app is measured in the same run too
// (its marks show where it has them), so a change is seen side by side.
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { Driver, waitFor } from '../../tests/e2e/lib/webdriver.mjs';

const { values } = parseArgs({
	options: {
		app: { type: 'string' },
		bare: { type: 'string' },
		before: { type: 'string' },
		rounds: { type: 'string', default: '7' },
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

const memoryAfterMs = 8000;
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The launched program: the driver's child running `binary`.
async function programPid(driverPid, binary) {
	const children = [];
	for (const task of await readdir(`/proc/${driverPid}/task`)) {
		const text = await readFile(`/proc/${driverPid}/task/${task}/children`, 'utf8').catch(() => '');
		children.push(...text.split(' ').filter(Boolean).map(Number));
	}
	for (const pid of children) {
		const command = await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '');
		if (command.split('\0')[0] === binary) return pid;
	}
	throw new Error(`no process of ${binary} under the driver`);
}

// Peak resident set (VmHWM) of one process, in MiB.
async function peakMemory(pid) {
	const status = await readFile(`/proc/${pid}/status`, 'utf8');
	const match = /^VmHWM:\s+(\d+) kB$/m.exec(status);
	if (!match) throw new Error(`no VmHWM for process ${pid}`);
	return Number(match[1]) / 1024;
}

// The start-up marks, each as milliseconds after the launch request.
async function marks(file, launched) {
	const text = await readFile(file, 'utf8').catch(() => '');
	const found = {};
	for (const line of text.split('\n')) {
		const at = line.lastIndexOf(' ');
		if (at > 0 && !(line.slice(0, at) in found))
			found[line.slice(0, at)] = Number(line.slice(at + 1)) - launched;
	}
	return found;
}

async function measure(binary) {
	const home = await mkdtemp(join(tmpdir(), 'quilo-bench-'));
	const env = {
		...process.env,
		HOME: home,
		XDG_DATA_HOME: join(home, 'data'),
		XDG_CONFIG_HOME: join(home, 'config'),
		XDG_CACHE_HOME: join(home, 'cache'),
		QUILO_STARTUP_MARKS: join(home, 'startup-marks')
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
		const pid = await programPid(driver.pid, binary);
		await delay(Math.max(0, launched + memoryAfterMs - Date.now()));
		const memory = await peakMemory(pid);
		await session.close();
		return {
			loaded: shown.loaded - launched,
			rendered: shown.rendered - launched,
			roundTrip: trips.value,
			memory,
			marks: await marks(env.QUILO_STARTUP_MARKS, launched)
		};
	} finally {
		await driver.stop();
		// The program may still be writing its data folder as it goes.
		await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
	}
}

const programs = [
	['app', values.app],
	['bare', values.bare],
	...(values.before ? [['before', values.before]] : [])
];
const names = programs.map(([name]) => name);
const results = Object.fromEntries(names.map((name) => [name, []]));
for (let round = 0; round < rounds; round++) {
	// Alternate so that a warming disk cache favours neither side.
	// Rotate the order so that a warming disk cache favours none of them.
	const order = programs.map((_, i) => programs[(i + round) % programs.length]);
	for (const [name, binary] of order) results[name].push(await measure(binary));
}

const row = (label, key, unit) => {
	const of = (name) => median(results[name].map((r) => r[key]));
	const bare = of('bare');
	const parts = names
		.filter((name) => name !== 'bare')
		.map(
			(name) =>
				`${name} ${of(name).toFixed(2).padStart(9)} ${unit} (ratio ${(of(name) / bare).toFixed(2)})`
		);
	console.log(
		`${label.padEnd(34)} bare ${bare.toFixed(2).padStart(9)} ${unit}   ${parts.join('   ')}`
	);
};
console.log(`medians of ${rounds} launches each, ${calls} calls per launch`);
row('launch to load event', 'loaded', 'ms');
row('launch to start page rendered', 'rendered', 'ms');
row(`peak main-process memory at ${memoryAfterMs / 1000} s`, 'memory', 'MiB');
row('app_profile round trip (mean)', 'roundTrip', 'ms');

// Where the time goes: each milestone as ms after the launch request (median),
// and the step from the milestone before it.
const milestones = [
	['main', 'main() entered'],
	['startup', 'toolkit up, before the main loop'],
	['window shown', 'main window shown'],
	['setup done', 'setup routine done'],
	['loop', 'main loop turning'],
	['first request', "page's first request"],
	['rendered', 'start page rendered']
];
const at = (name, key) => {
	const values = results[name]
		.map((r) => (key === 'rendered' ? r.rendered : r.marks[key]))
		.filter((v) => v !== undefined);
	return values.length ? median(values) : undefined;
};
const cell = (value) => (value === undefined ? '-'.padStart(9) : value.toFixed(1).padStart(9));
console.log('\nstart-up milestones, ms after the launch request (step from the previous one)');
const previous = Object.fromEntries(names.map((name) => [name, 0]));
for (const [key, label] of milestones) {
	const parts = [];
	for (const name of names) {
		const value = at(name, key);
		const step = value === undefined ? undefined : value - previous[name];
		if (value !== undefined) previous[name] = value;
		parts.push(`${name} ${cell(value)} (${cell(step).trim().padStart(7)})`);
	}
	console.log(`  ${label.padEnd(34)} ${parts.join('   ')}`);
}
