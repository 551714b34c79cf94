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
//
// The app (and the earlier build) is also launched signed in as a customer
// against the stand-in servers, and timed to its home drawn with the module
// tiles present, beside its sign-in page's rendered time. That needs a build
// with the test settings, the stand-in's ports free and a keyring: run it
// inside scripts/with-display scripts/with-keyring (`ninja bench_startup` does).
import { mkdir, mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { writeAccountStore } from '../../tests/e2e/lib/app.mjs';
import { makeTestCa } from '../../tests/e2e/lib/test-ca.mjs';
import { Driver, waitFor } from '../../tests/e2e/lib/webdriver.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const settings = JSON.parse(await readFile(join(ROOT, 'app-context/settings.test.json'), 'utf8'));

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
		// The sign-in page the start page routes a signed-out user to; the bare
		// window shows only the start page.
		const signIn =
			binary === values.bare
				? null
				: await waitFor(
						'the sign-in page is drawn',
						() =>
							session.execute('look for the sign-in button', () =>
								document.querySelector('[data-testid="sign-in"]')
									? performance.timeOrigin + performance.now()
									: false
							),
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
			signIn: signIn === null ? null : signIn - launched,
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

// A customer's first screen after a launch already signed in: the start
// page routes to "/app", which fetches the account and draws the module
// tiles. Timed from the launch request to the first tile in the page.
async function measureHome(binary) {
	const home = await mkdtemp(join(tmpdir(), 'quilo-bench-'));
	const folders = {
		XDG_DATA_HOME: join(home, 'data'),
		XDG_CONFIG_HOME: join(home, 'config'),
		XDG_CACHE_HOME: join(home, 'cache')
	};
	for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
	const tokens = await (
		await fetch(`${settings.api_url}/__test/session`, {
			method: 'POST',
			body: JSON.stringify({ email: 'anna@rossi.test' })
		})
	).json();
	await writeAccountStore(folders, settings.bundle_id, tokens);
	const driver = await Driver.start({ env: { ...process.env, HOME: home, ...folders } });
	try {
		const launched = Date.now();
		const session = await driver.session(binary, ['--automation']);
		await session.setTimeouts(120_000);
		const drawn = await waitFor(
			'the customer home shows its module tiles',
			() =>
				session.execute('look for the module tiles', () =>
					location.origin === 'quilo://localhost' &&
					location.pathname.startsWith('/app') &&
					document.querySelector('[data-module-card]')
						? performance.timeOrigin + performance.now()
						: false
				),
			{ timeoutMs: 60_000, intervalMs: 10 }
		);
		await session.close();
		return { home: drawn - launched };
	} finally {
		await driver.stop();
		await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
	}
}

// The stand-in servers on the test settings' ports, with a certificate
// authority of this run's own for the https one, trusted only by the programs
// this run starts (see tests/e2e/lib/test-ca.mjs): the machine's trust store
// is never touched.
async function startStandIn() {
	const testCa = await makeTestCa();
	try {
		const { start } = await import(join(ROOT, 'testing/stand-in/server.mjs'));
		const standIn = await start({
			port: Number(new URL(settings.api_url).port),
			httpsPort: Number(new URL(settings.account_url).port),
			cert: testCa.cert,
			key: testCa.key
		});
		return {
			async close() {
				await standIn.close();
				await testCa.remove();
			}
		};
	} catch (error) {
		await testCa.remove();
		throw error;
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
const apps = programs.filter(([name]) => name !== 'bare');
const homes = Object.fromEntries(apps.map(([name]) => [name, []]));
const standIn = await startStandIn();
try {
	for (let round = 0; round < rounds; round++) {
		const order = apps.map((_, i) => apps[(i + round) % apps.length]);
		for (const [name, binary] of order) homes[name].push((await measureHome(binary)).home);
	}
} finally {
	await standIn.close();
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

console.log(
	'\nlaunch to the first screen drawn, signed in as a customer against the stand-in servers'
);
for (const [name] of apps) {
	const signIn = median(results[name].map((r) => r.signIn));
	console.log(
		`  ${name.padEnd(7)} home drawn ${median(homes[name]).toFixed(1).padStart(8)} ms   (signed out: sign-in page drawn ${signIn.toFixed(1).padStart(8)} ms)`
	);
}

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
