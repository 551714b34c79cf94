// Crash-safe files: the real app is killed with SIGKILL at random moments
// while it writes every kind of file it owns, again and again. After every
// kill each file is its old or its new whole content, never torn or empty,
// and the next start is a normal one (the start page loads and answers).
//
//   a JSON store        stores/kill-loop.json through the fs plug-in, the way
//                       the front end's stores write (temporary file, rename)
//   folders.json        the folder gate, remembering each new folder a Claude
//                       run is started in (below the sites folder, picked in
//                       the folder dialog at the start of every round)
//   a review file       review_write_file into a review workspace
//   window state        .window-state.json, written as the main window goes
//                       (some rounds ask the app to exit and kill it on the way)
//   the archive marker  data/sync-on, set and cleared
//
// QUILO_KILLS sets the number of kills (default 200), QUILO_KILL_LANES the
// number of apps killed side by side, each on a display of its own (default 2).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { promisify } from 'node:util';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appBinary } from './lib/app.mjs';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { appPid } from './lib/processes.mjs';

const FAKE_CLAUDE = new URL('../../testing/fake-claude/claude', import.meta.url).pathname;
const BUNDLE_ID = 'app.quilo.desktop.test';
const UBSAN = `print_stacktrace=1:suppressions=${new URL('../ubsan.supp', import.meta.url).pathname}`;
const KILLS = Number(process.env.QUILO_KILLS || 200);
// Apps killed side by side, each in its own home: the kills are shared out.
const LANES = Number(process.env.QUILO_KILL_LANES || 2);
// Every round ends in SIGKILL, so no leak report is ever made: the sanitizer's
// slow unwinder, which only leak suppressions need, would just halve the rounds.
const ASAN = 'detect_leaks=0:abort_on_error=0:fast_unwind_on_malloc=1';

const run = promisify(execFile);
const DIALOG_TITLE = 'Cartella del giro';

// Picks `folder` in the app's folder dialog the way a user does: the dialog
// opens on it and Enter takes it. `env` names the lane's display.
async function pickFolder(session, folder, env) {
	await session.execute(
		'open the folder dialog',
		(title, path) => {
			window.__picked = null;
			fetch('ipc://localhost/plugin%3Adialog%7Copen', {
				method: 'POST',
				headers: { 'Content-Type': 'application/json' },
				body: JSON.stringify({ directory: true, title, defaultPath: path })
			})
				.then((response) => response.text())
				.then((text) => (window.__picked = text));
			return true;
		},
		DIALOG_TITLE,
		folder
	);
	const xdotool = (args) => run('xdotool', args, { env });
	const { stdout } = await xdotool(['search', '--sync', '--name', `^${DIALOG_TITLE}$`]);
	const id = stdout.trim().split('\n')[0];
	await xdotool(['windowfocus', '--sync', id]);
	await waitFor('the folder is picked', async () => {
		const picked = await session.execute('read the pick', () => window.__picked);
		if (picked === null) await xdotool(['key', '--clearmodifiers', 'Return']).catch(() => {});
		return picked;
	});
	const picked = JSON.parse(await session.execute('read the pick', () => window.__picked));
	assert.equal(picked, folder, 'the dialog answers the folder it opened on');
}

// Started in the page and left running until the app dies: each writer goes
// round as fast as its command answers. Every content says its own length, so
// a torn file can never pass for a whole one.
function startWriters(round, sitesFolder, workspace) {
	const call = async (cmd, body, headers = {}) => {
		const raw = body instanceof Uint8Array;
		const response = await fetch(`ipc://localhost/${encodeURIComponent(cmd)}`, {
			method: 'POST',
			headers: {
				'Content-Type': raw ? 'application/octet-stream' : 'application/json',
				...headers
			},
			body: raw ? body : JSON.stringify(body)
		});
		const text = await response.text();
		if (!response.ok) throw new Error(`${cmd}: ${text}`);
		return text;
	};
	const content = (kind, i) => {
		const pad = 'x'.repeat(2000 + ((i * 7919) % 60000));
		return JSON.stringify({ kind, round, i, length: pad.length, pad }, null, 2);
	};
	const state = (window.__writers = { done: 0, errors: [] });
	const forever = async (step) => {
		for (let i = 0; ; i += 1) {
			try {
				await step(i);
				state.done += 1;
			} catch (error) {
				state.errors.push(String(error.message || error));
				await new Promise((resolve) => setTimeout(resolve, 20));
			}
		}
	};
	const BASE = { baseDir: 'AppData' };
	forever(async (i) => {
		await call('plugin:fs|mkdir', { path: 'stores', recursive: true, ...BASE });
		await call('plugin:fs|write_text_file', {
			path: 'stores/kill-loop.json.tmp',
			data: content('store', i),
			...BASE
		});
		await call('plugin:fs|rename', {
			oldPath: 'stores/kill-loop.json.tmp',
			newPath: 'stores/kill-loop.json',
			...BASE
		});
	});
	forever(async (i) => {
		const bytes = new TextEncoder().encode(content('review', i));
		await call('review_write_file', bytes, {
			'x-site': encodeURIComponent(workspace),
			'x-run': 'kill-loop',
			'x-name': 'notes.json'
		});
	});
	forever(async (i) => {
		await call('archivio_use_sync', { on: i % 2 === 0 });
	});
	forever(async (i) => {
		// A new folder each time, so that the gate writes its list again.
		await call('claude_run', {
			request: { prompt: 'hello', cwd: `${sitesFolder}/${round}-${i % 4}` },
			onEvent: '__CHANNEL__:1'
		});
		await new Promise((resolve) => setTimeout(resolve, 30));
	});
	return true;
}

async function exists(path) {
	return stat(path).then(
		() => true,
		() => false
	);
}

// Checks one file the loop writes; answers whether it was there to check.
async function checkWhole(path, kind, seen) {
	if (!(await exists(path))) {
		assert.ok(!seen.has(path), `${path} vanished after it had been written`);
		return false;
	}
	seen.add(path);
	const text = await readFile(path, 'utf8');
	let value;
	try {
		value = JSON.parse(text);
	} catch {
		assert.fail(`${path} is torn (${text.length} bytes: ${JSON.stringify(text.slice(0, 80))}...)`);
	}
	if (kind) {
		assert.equal(value.kind, kind, `${path} holds another kind`);
		assert.equal(value.pad.length, value.length, `${path} is not whole`);
	}
	return true;
}

// One app killed `kills` times in its own home and, for all lanes but the
// first, on a display and a D-Bus session of its own (the app is a single
// instance per session; a dialog takes the keyboard of its display). Answers
// what was done.
async function lane(name, kills, own) {
	const home = await mkdtemp(join(tmpdir(), 'quilo-kill-loop-'));
	const folders = {
		HOME: home,
		XDG_DATA_HOME: join(home, '.local/share'),
		XDG_CONFIG_HOME: join(home, '.config'),
		XDG_CACHE_HOME: join(home, '.cache')
	};
	for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true });
	await mkdir(join(home, 'Downloads'));
	await mkdir(join(home, '.local/bin'), { recursive: true });
	await copyFile(FAKE_CLAUDE, join(home, '.local/bin/claude'));
	await chmod(join(home, '.local/bin/claude'), 0o755);
	const dataFolder = join(folders.XDG_DATA_HOME, BUNDLE_ID);
	const configFolder = join(folders.XDG_CONFIG_HOME, BUNDLE_ID);
	for (let round = 0; round < kills; round += 1) {
		for (let i = 0; i < 4; i += 1)
			await mkdir(join(home, 'sites', `${round}-${i}`), { recursive: true });
	}
	const workspaceParts = { company: '7', instance: '42' };
	const files = {
		store: join(dataFolder, 'stores/kill-loop.json'),
		folders: join(dataFolder, 'review/folders.json'),
		review: join(dataFolder, 'review', '7-42', '.quilo/review/kill-loop/notes.json'),
		windowState: join(configFolder, '.window-state.json'),
		marker: join(dataFolder, 'archivio/data/sync-on')
	};

	const startDriver = () =>
		Driver.start({
			env: {
				...process.env,
				...folders,
				...own,
				ASAN_OPTIONS: ASAN,
				UBSAN_OPTIONS: UBSAN
			}
		});
	let driver = await startDriver();
	const seen = new Set();
	let checked = 0;
	let writes = 0;
	let exitRounds = 0;
	// A start that does not answer fails the suite within two minutes, naming
	// the lane, the round and what the app printed.
	const startSession = async (step) => {
		const session = await driver.session(appBinary(), ['--automation'], {
			step: `${name}, ${step}: start the app`,
			timeoutMs: 120_000
		});
		await session.setTimeouts(60_000);
		await waitFor(`${step}: the start page is loaded`, () =>
			session.execute(
				'read the start page state',
				() =>
					location.origin === 'quilo://localhost' &&
					document.readyState === 'complete' &&
					!!window.__QUILO_IPC__
			)
		);
		return session;
	};
	try {
		for (let round = 0; round < kills; round += 1) {
			const roundStart = Date.now();
			const session = await startSession(`round ${round}`);
			console.log(`${name} round ${round}: the app started in ${Date.now() - roundStart} ms`);
			const pid = await appPid(driver, appBinary());
			await pickFolder(session, join(home, 'sites'), { ...process.env, ...own });
			const workspace = JSON.parse(
				(
					await session.run(
						'open the review workspace',
						async (parts) => {
							const response = await fetch('ipc://localhost/review_workspace', {
								method: 'POST',
								headers: { 'Content-Type': 'application/json' },
								body: JSON.stringify(parts)
							});
							return response.text();
						},
						workspaceParts
					)
				).value
			);
			await session.execute(
				'start the writers',
				startWriters,
				round,
				join(home, 'sites'),
				workspace
			);
			// Let the writers get going, then kill at a random moment. Every
			// fourth round asks the app to exit first, so that the kill can
			// land while the window state is being written.
			await new Promise((resolve) => setTimeout(resolve, 50 + Math.random() * 250));
			if (round % 4 === 3) {
				exitRounds += 1;
				const progress = await session.execute('read the writers', () => window.__writers.done);
				writes += progress;
				session
					.execute('ask the app to exit', () => {
						fetch('ipc://localhost/plugin%3Aprocess%7Cexit', {
							method: 'POST',
							headers: { 'Content-Type': 'application/json' },
							body: JSON.stringify({ code: 0 })
						});
					})
					.catch(() => {});
				// The lane's last exit is let through to its end, so that the
				// window state is written at least once and checked whole.
				if (round + 4 >= kills)
					await waitFor(`round ${round}: the app exits by itself`, () => gone(pid), {
						timeoutMs: 30_000
					});
				else await new Promise((resolve) => setTimeout(resolve, Math.random() * 400));
			} else {
				writes += await session.execute('read the writers', () => window.__writers.done);
				const errors = await session.execute('read the errors', () => [
					...new Set(window.__writers.errors)
				]);
				if (errors.length)
					console.log(`${name} round ${round}: ${errors.join(' | ').slice(0, 600)}`);
			}
			try {
				process.kill(pid, 'SIGKILL');
			} catch {
				// it had already exited by itself
			}
			await waitFor(`round ${round}: the app has gone`, () => gone(pid));
			// A driver whose browser was killed under a pending command may
			// go down with it: each round gets a fresh one.
			await session.close().catch(() => {});
			await driver.stop();
			driver = await startDriver();
			if (await checkWhole(files.store, 'store', seen)) checked += 1;
			if (await checkWhole(files.review, 'review', seen)) checked += 1;
			if (await checkWhole(files.folders, null, seen)) {
				checked += 1;
				assert.ok(
					Array.isArray(JSON.parse(await readFile(files.folders, 'utf8'))),
					'folders.json is a list'
				);
			}
			if (await checkWhole(files.windowState, null, seen)) checked += 1;
			if (await exists(files.marker)) {
				assert.equal((await stat(files.marker)).size, 0, 'the marker is an empty file');
				seen.add(files.marker);
				checked += 1;
			}
		}
		// A normal start after the last kill reads what the loop left.
		const session = await startSession('the start after the last kill');
		const stored = await session.run('read the store through the app', async () => {
			const response = await fetch('ipc://localhost/plugin%3Afs%7Cread_text_file', {
				method: 'POST',
				headers: { 'Content-Type': 'application/json' },
				body: JSON.stringify({ path: 'stores/kill-loop.json', baseDir: 'AppData' })
			});
			return { status: response.status, text: await response.text() };
		});
		assert.equal(stored.value.status, 200, stored.value.text);
		await session.close();
		console.log(
			`${name}: ${kills} kills (${exitRounds} during an exit), ${checked} file checks, ` +
				`${writes} writes completed before the kills; files written: ${seen.size} of 5 kinds`
		);
		for (const path of Object.values(files)) assert.ok(seen.has(path), `${path} was written`);
		return { kills, exitRounds, checked, writes };
	} finally {
		await driver.stop();
		await rm(home, { recursive: true, force: true });
	}
}

// Whether a process has ended: no longer there, or a zombie.
async function gone(pid) {
	try {
		process.kill(pid, 0);
		const state = (await readFile(`/proc/${pid}/stat`, 'utf8')).split(') ')[1][0];
		return state === 'Z';
	} catch {
		return true;
	}
}

// Ends a helper process, outright if it has not gone within two seconds.
function stopChild(child) {
	if (child.exitCode !== null || child.signalCode !== null) return;
	child.kill('SIGTERM');
	setTimeout(
		() => child.exitCode === null && child.signalCode === null && child.kill('SIGKILL'),
		2000
	).unref();
}

// A display and a D-Bus session of its own for one lane: the variables that
// name them and a way to end both.
async function ownDesktop() {
	const started = [];
	const firstLine = (child, stream, what) =>
		new Promise((resolve, reject) => {
			let text = '';
			stream.on('data', (chunk) => {
				text += chunk;
				if (text.includes('\n')) resolve(text.trim());
			});
			child.on('exit', () => reject(new Error(`${what} ended before it was ready`)));
		});
	try {
		const xvfb = spawn(
			'Xvfb',
			// -noreset: this display has no client that stays (the suite's own
			// display keeps the session's accessibility bus), so every kill here
			// would reset it, and an app connecting meanwhile can wait forever.
			['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'],
			{ stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }
		);
		started.push(xvfb);
		const display = await firstLine(xvfb, xvfb.stdio[3], 'Xvfb');
		const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
			stdio: ['ignore', 'pipe', 'ignore']
		});
		started.push(bus);
		const address = await firstLine(bus, bus.stdout, 'dbus-daemon');
		return {
			env: { DISPLAY: `:${display}`, DBUS_SESSION_BUS_ADDRESS: address },
			stop: () => started.forEach(stopChild)
		};
	} catch (error) {
		started.forEach(stopChild);
		throw error;
	}
}

test(
	`${KILLS} kills while the app writes, ${LANES} apps side by side: every file is whole afterwards`,
	{ timeout: 3_600_000 },
	async () => {
		const desktops = [];
		try {
			for (let i = 1; i < LANES; i += 1) desktops.push(await ownDesktop());
			const share = Math.ceil(KILLS / LANES);
			const results = await Promise.all(
				Array.from({ length: LANES }, (_, i) =>
					lane(`lane ${i + 1}`, Math.min(share, KILLS - i * share), desktops[i - 1]?.env ?? {})
				)
			);
			const sum = (key) => results.reduce((total, result) => total + result[key], 0);
			console.log(
				`kill loop: ${sum('kills')} kills (${sum('exitRounds')} during an exit), ` +
					`${sum('checked')} file checks, ${sum('writes')} writes completed before the kills`
			);
			assert.equal(sum('kills'), KILLS);
		} finally {
			for (const desktop of desktops) desktop.stop();
		}
	}
);
