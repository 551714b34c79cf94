// Calls in the real executable: the team console's conversation recorder
// on WebKit's mock microphone (the app runs with --automation, which turns the
// mock capture devices on) records, and saves an audio file into the analysis
// activation's team-only folder "Registrazioni"; a call recording left on disk
// is offered again in the call window, which saves its video in parts; a ring
// opens the ringing window, which declines; an answered call opens in
// Chromium, since WebKitGTK has no peer connections: the ringing window
// closes, the call page joins through the bridge, and the browser goes with
// the window and with the app, even when the app is killed. A video call in
// the browser with the other person's page beside it (the front end's browser
// build in Playwright's Chromium, on the same stand-in): media both ways, the
// recording written through the bridge, the browser's own close left to the
// page, pressed in the browser's window with X input as the user would.
// Runs under scripts/with-display and scripts/with-keyring with the stand-in
// servers on the test settings' ports.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access, mkdir, readFile, readdir, readlink, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { appBinary, callInPage, startApp } from './lib/app.mjs';
import { appPid, commandLine, descendants, liveInGroups, processInfo } from './lib/processes.mjs';
import { API, ROOT, STAFF, pageHelpers, settings, startStaffWorld } from './lib/staff-world.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { openCallPage } from '../frontend/lib/calls-pages.mjs';
import { startPages } from '../frontend/lib/harness.mjs';

const { seedModule } = await import(join(ROOT, 'testing/stand-in/routes/blocks.mjs'));

let world;
let app;
let page;

before(async () => {
	world = await startStaffWorld({ https: true });
	seedModule(world.state, {
		company: '42',
		module: 'analisi',
		instance: 'an-1',
		label: 'Analisi',
		blocks: [
			{ key: 'files', type: 'files', title: { it: 'File', en: 'Files' }, visibility: 'admin' }
		]
	});
	// Calls are set up, so the main window keeps its ring socket open.
	world.state.app.calls.config = { team: true };
	app = await startApp({ env: world.folders });
	page = pageHelpers(app.session);
});

let killed = false;

after(async () => {
	// A killed app leaves the driver's session to fail its close.
	if (killed) await app.stop().catch(() => {});
	else await app?.stop();
	await world?.close();
});

test('the conversation recorder records the mock microphone, chunk by chunk, and saves team-only audio', async () => {
	await app.session.navigate('quilo://localhost/admin');
	await page.appear('[data-company-card="42"]', 60_000);
	await page.click('open the company', '[data-company-card="42"]');
	await waitFor(
		'the company is open',
		async () =>
			(await page.present('[data-testid="back-to-company"]')) ||
			(await page.present('[data-module-item="analisi"]')),
		{ timeoutMs: 30_000 }
	);
	if (await page.present('[data-testid="back-to-company"]'))
		await page.click('back to the company', '[data-testid="back-to-company"]');
	await page.appear('[data-module-item="analisi"]');
	await page.click('open the analysis', '[data-module-item="analisi"]');
	await page.appear('[data-testid="conversation-button"]');
	await page.click('open the recorder', '[data-testid="conversation-button"]');
	await page.appear('[data-testid="conversation-start"]');
	// Every chunk the audio recorder hands over, and whether it was still recording.
	await app.session.execute('watch the recorder chunks', () => {
		const Real = window.MediaRecorder;
		window.__chunks = [];
		window.MediaRecorder = class extends Real {
			constructor(...args) {
				super(...args);
				this.addEventListener('dataavailable', (event) =>
					window.__chunks.push({ size: event.data.size, recording: this.state === 'recording' })
				);
			}
		};
	});
	const chunks = () => app.session.execute('read the chunks', () => window.__chunks);
	await page.click('start recording', '[data-testid="conversation-start"]');
	await page.appear('[data-testid="conversation-stop"]');
	// WebKitGTK hands over each ten-second slice while it records, not only at the stop.
	await waitFor(
		'a chunk arrives while recording',
		async () => (await chunks()).some((c) => c.recording && c.size > 0),
		{ timeoutMs: 60_000 }
	);
	await page.click('stop', '[data-testid="conversation-stop"]');
	await page.appear('[data-testid="conversation-size"]');
	await page.fill('name it', '[data-testid="conversation-subject"]', 'Colloquio / costi');
	await page.click('save', '[data-testid="conversation-save"]');
	await waitFor('the audio reaches the server', () => world.state.blocks.uploads.length > 0, {
		timeoutMs: 30_000
	});
	const [upload] = world.state.blocks.uploads;
	assert.equal(upload.path, '42/an-1/files');
	// WebKitGTK records "audio/mp4": the name and the type follow it.
	assert.match(upload.name, /^Colloquio costi – .+\.m4a$/);
	assert.equal(upload.type, 'audio/mp4');
	assert.equal(upload.teamOnly, true);
	// The saved file is every chunk, the ones while recording and the last at the stop.
	const all = await chunks();
	assert.ok(all.length >= 2, JSON.stringify(all));
	assert.equal(
		upload.size,
		all.map((c) => c.size).reduce((a, b) => a + b)
	);
	const items = world.state.blocks.items.get('42/an-1/files');
	const folder = items.find((i) => i.data.kind === 'folder');
	assert.equal(folder?.data.name, 'Registrazioni');
	assert.equal(items.find((i) => i.data.name === upload.name)?.data.folder, folder.id);
});

test('a recording left on disk is offered in the call window and its video saved in parts', async () => {
	const id = '0123abcd-0000-4000-8000-000000000001';
	const at = new Date(2026, 11, 15, 9, 5).getTime();
	const base = `calls/${id}-${at}`;
	const data = join(world.folders.XDG_DATA_HOME, settings.bundle_id);
	await mkdir(join(data, 'calls'), { recursive: true });
	// Over one part of 10 MiB: two parts.
	const video = Buffer.alloc(11_000_000, 7);
	await writeFile(join(data, `${base}.mp4`), video);
	await writeFile(join(data, `${base}.audio.m4a`), Buffer.from('audio'));
	await writeFile(
		join(data, `${base}.json`),
		JSON.stringify({
			callId: id,
			company: '42',
			title: 'Revisione sito',
			startedAt: at,
			audioType: 'audio/mp4',
			videoType: 'video/mp4',
			audio: `${base}.audio.m4a`,
			video: `${base}.mp4`
		})
	);
	const session = app.session;
	const handles = async () =>
		(
			await session.driver.request(
				'list the windows',
				'GET',
				`/session/${session.id}/window/handles`
			)
		).value;
	const [main] = await handles();
	let call = null;
	await waitFor(
		'the recovery window opens',
		async () => {
			call = (await handles()).find((h) => h !== main) ?? null;
			return call !== null;
		},
		{ timeoutMs: 60_000 }
	);
	await session.driver.request(
		'switch to the call window',
		'POST',
		`/session/${session.id}/window`,
		{
			handle: call
		}
	);
	await page.appear('[data-testid="save-form"]');
	await page.click('save', '[data-testid="save-form"] button[type="submit"]');
	const saved = () => world.state.blocks.uploads.find((u) => u.name.endsWith('.mp4'));
	await waitFor('the video reaches the server', () => !!saved(), { timeoutMs: 60_000 });
	// The file is named in the app's language.
	assert.match(saved().name, /^Revisione sito – (15 dic 2026|Dec 15, 2026) 9\.05\.mp4$/);
	assert.deepEqual(saved(), {
		path: '42/an-1/files',
		name: saved().name,
		type: 'video/mp4',
		size: video.length,
		folder: saved().folder,
		teamOnly: true,
		parts: 2
	});
	const gone = async (file) =>
		access(join(data, file)).then(
			() => false,
			() => true
		);
	await waitFor(
		'the saved recording leaves no files',
		async () =>
			(await gone(`${base}.json`)) &&
			(await gone(`${base}.mp4`)) &&
			(await gone(`${base}.audio.m4a`)),
		{ timeoutMs: 30_000 }
	);
	await waitFor('the call window closes', async () => (await handles()).length === 1, {
		timeoutMs: 30_000
	});
	await session.driver.request('back to the main window', 'POST', `/session/${session.id}/window`, {
		handle: main
	});
});

const RINGING = '0123abcd-0000-4000-8000-000000000002';
const ANSWERED = '0123abcd-0000-4000-8000-000000000003';
const KILLED = '0123abcd-0000-4000-8000-000000000004';
const calls = async (name, input = {}) =>
	(await fetch(`${API}/__calls/${name}`, { method: 'POST', body: JSON.stringify(input) })).json();
const handles = async () =>
	(
		await app.session.driver.request(
			'list the windows',
			'GET',
			`/session/${app.session.id}/window/handles`
		)
	).value;
const switchTo = (handle) =>
	app.session.driver.request('switch window', 'POST', `/session/${app.session.id}/window`, {
		handle
	});

/** Rings the staff member for a live call of Rossi's and switches to the window that opens. */
async function ring(callId, mode) {
	const now = Math.floor(Date.now() / 1000);
	world.state.app.calls.list.push({
		id: callId,
		company: '42',
		kind: 'ring',
		mode,
		status: 'live',
		createdBy: { id: 'gid://shopify/Customer/7001', name: 'Anna Rossi' },
		invitees: [{ id: 'staff-1', name: 'Marta Team' }],
		createdAt: now,
		startedAt: now
	});
	await waitFor(
		'the ring socket is open',
		async () => ((await calls('open')).ring[STAFF] ?? 0) > 0,
		{
			timeoutMs: 60_000
		}
	);
	const [main] = await handles();
	await calls('push', {
		email: STAFF,
		message: {
			t: 'ring',
			callId,
			until: Date.now() + 60_000,
			from: { name: 'Anna <b>Rossi</b>' },
			companyName: 'Rossi Arredamenti',
			mode
		}
	});
	let call = null;
	await waitFor(
		'the call window opens',
		async () => {
			call = (await handles()).find((h) => h !== main) ?? null;
			return call !== null;
		},
		{ timeoutMs: 30_000 }
	);
	await switchTo(call);
	await page.appear('[data-testid="ringing"]');
	return main;
}

test('a ring opens the ringing window; declining tells the server and closes it', async () => {
	const main = await ring(RINGING, 'video');
	// The caller's name is shown as text, in either language of the app, once
	// the panel's texts have come (the company's name may be drawn first).
	const text = await waitFor(
		"the caller's name on the ringing panel",
		async () => {
			const shown = (await page.texts('[data-testid="ringing"]')).join(' ');
			return /Anna <b>Rossi<\/b>/.test(shown) ? shown : false;
		},
		{ timeoutMs: 30_000 }
	);
	assert.match(text, /Rossi Arredamenti/);
	await page.click('decline', '[data-testid="decline"]');
	await waitFor(
		'the server hears the decline',
		() => world.state.app.calls.declined.some((d) => d.callId === RINGING && d.email === STAFF),
		{ timeoutMs: 30_000 }
	);
	await waitFor('the ringing window closes', async () => (await handles()).length === 1, {
		timeoutMs: 30_000
	});
	await switchTo(main);
});

/** The app's windows as it lists them, asked from the main window. */
const appWindows = async () =>
	(await callInPage(app.session, 'list the app windows', 'plugin:window|get_all_windows')).json;

/** The browser hosting the call window: its process and group, from the app's descendants. */
async function callBrowser() {
	const pid = await appPid(app.driver, appBinary());
	for (const child of await descendants(pid)) {
		const line = await commandLine(child);
		if (line.includes('--remote-debugging-pipe') && line.includes('call-browser'))
			return { app: pid, pid: child, line, info: await processInfo(child) };
	}
	return null;
}

/** Socket inodes the processes of a group hold. */
async function socketInodes(group) {
	const inodes = new Set();
	for (const { pid } of await liveInGroups(new Set([group])))
		for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => []))
			try {
				const link = await readlink(`/proc/${pid}/fd/${fd}`);
				const m = /^socket:\[(\d+)\]$/.exec(link);
				if (m) inodes.add(m[1]);
			} catch {
				// closed meanwhile
			}
	return inodes;
}

/** Inodes of listening TCP sockets (state 0A) on the machine. */
async function listeningInodes() {
	const inodes = new Set();
	for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
		const text = await readFile(table, 'utf8').catch(() => '');
		for (const line of text.split('\n').slice(1)) {
			const fields = line.trim().split(/\s+/);
			if (fields[3] === '0A') inodes.add(fields[9]);
		}
	}
	return inodes;
}

/** The browser of the call window ends, and the app no longer lists the window. */
async function windowGone(browser) {
	await waitFor(
		'the browser is gone',
		async () => (await liveInGroups(new Set([browser.pid]))).length === 0,
		{ timeoutMs: 5_000 }
	);
	await waitFor(
		'the app no longer lists the call window',
		async () => !(await appWindows()).includes('call'),
		{ timeoutMs: 10_000 }
	);
}

async function answerInBrowser(callId) {
	const main = await ring(callId, 'audio');
	assert.equal(
		await app.session.execute('look for peer connections', () => typeof RTCPeerConnection),
		'undefined'
	);
	await page.click('answer', '[data-testid="answer"]');
	await waitFor('the ringing window closes', async () => (await handles()).length === 1, {
		timeoutMs: 60_000
	});
	await switchTo(main);
	let browser = null;
	await waitFor(
		'the app lists the call window in the browser',
		async () => (await appWindows()).includes('call') && !!(browser = await callBrowser()),
		{ timeoutMs: 30_000 }
	);
	return browser;
}

test('an answered call opens in the browser, joins through the bridge, and the browser goes with its window', async () => {
	const browser = await answerInBrowser(ANSWERED);
	// The call page in the browser reaches the core: it joins the call through the app's HTTP plug-in.
	await waitFor(
		'the call page joins',
		() =>
			world.state.requests.some(
				(r) => r.method === 'POST' && r.path === `/app/calls/${ANSWERED}/join`
			),
		{ timeoutMs: 30_000 }
	);
	// Its call socket reaches the server from the browser's made-up origin.
	await waitFor(
		'the call page opens its call socket',
		async () => ((await calls('open')).call[ANSWERED] ?? []).includes(STAFF),
		{ timeoutMs: 30_000 }
	);
	// Its own group, a profile and configuration inside the app's data folder, no port.
	assert.equal(browser.info.pgrp, browser.pid);
	const data = join(world.folders.XDG_DATA_HOME, settings.bundle_id);
	assert.ok(browser.line.includes(`--user-data-dir=${data}/call-browser/profile`), browser.line);
	assert.doesNotMatch(browser.line, /--remote-debugging-port/);
	await access(join(data, 'call-browser', 'config'));
	await assert.rejects(access(join(app.home, '.config', 'chromium')));
	const listening = await listeningInodes();
	const held = [...(await socketInodes(browser.pid))].filter((inode) => listening.has(inode));
	assert.deepEqual(held, [], 'the browser listens on no TCP port');

	// The page's requests: the call origin's own files are served, nothing else
	// is; a frame of the page that calls the binding itself gets no answer.
	const seen = await waitFor(
		'the call page answers the requests probe',
		async () => {
			const answer = await callInPage(app.session, 'probe requests', 'automation_call_probe', {
				probe: 'requests'
			});
			return answer.status === 200 ? answer.json : undefined;
		},
		{ timeoutMs: 30_000 }
	);
	assert.deepEqual(seen, {
		requests: { page: 200, asset: 200, unknown: 404, otherOrigin: 'refused', file: 'refused' },
		frame: { binding: true, answered: false },
		top: 200
	});

	await callInPage(app.session, 'close the call window', 'plugin:window|destroy', {
		label: 'call'
	});
	await windowGone(browser);
});

/** What the call page in the browser shows, read by the test build's probe. */
async function probe() {
	const answer = await callInPage(app.session, 'read the call page', 'automation_call_probe');
	if (answer.status !== 200) throw new Error(`the probe failed: ${answer.text}`);
	return answer.json;
}

const run = (file, args) =>
	new Promise((ok, fail) =>
		execFile(file, args, (error, stdout) => (error ? fail(error) : ok(stdout)))
	);

/** The browser's visible X window. */
async function browserWindow(pid) {
	return waitFor(
		'the browser shows its window',
		async () =>
			(await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => ''))
				.trim()
				.split('\n')
				.filter(Boolean)
				.at(-1),
		{ timeoutMs: 30_000 }
	);
}

/**
 * Presses the call page's button `id` (its test id) as the user does: the
 * pointer moves onto it in the browser's window and clicks. `inDialog` picks
 * the one in an open dialog.
 */
async function pressInBrowser(xid, step, id, { inDialog = false } = {}) {
	const button = await waitFor(
		`${step}: the button ${id} shows`,
		async () => (await probe()).buttons.find((b) => b.id === id && b.dialog === inDialog),
		{ timeoutMs: 30_000 }
	);
	const [x, y] = button.at;
	await run('xdotool', ['mousemove', '--window', xid, String(x), String(y), 'click', '1']);
}

const MEDIA = '0123abcd-0000-4000-8000-000000000005';

test('media flow both ways with a page of the other person; the recording is written through the bridge; a close while recording waits for the page; ending closes the browser and the calls bar follows', async () => {
	// Marta (the app's user) started this call with Anna; she rejoins it from the calls bar.
	const startedAt = Math.floor(Date.now() / 1000);
	world.state.app.calls.list.push({
		id: MEDIA,
		company: '42',
		kind: 'ring',
		mode: 'video',
		status: 'live',
		title: 'Revisione sito',
		createdBy: { id: 'staff-1', name: 'Marta Team' },
		invitees: [{ id: 'gid://shopify/Customer/7001', name: 'Anna Rossi' }],
		createdAt: startedAt,
		startedAt
	});
	const pages = await startPages(API, settings.account_url);
	try {
		const anna = await openCallPage(pages, 'anna@rossi.test', `/call?id=${MEDIA}&mode=video`, {
			labels: ['main', 'call']
		});
		anna.setDefaultTimeout(60_000);
		await anna.getByText('Waiting for the others…').waitFor();

		// The calls bar lists the call; its button opens the call window in the browser.
		const barRow = () =>
			app.session.execute('find the call in the calls bar', () => {
				window.dispatchEvent(new Event('quilo:calls-changed'));
				return [...document.querySelectorAll('[data-testid="calls-bar"] > div')].some((row) =>
					row.textContent.includes('Revisione sito')
				);
			});
		await waitFor('the calls bar shows the call', barRow, { timeoutMs: 60_000 });
		await app.session.execute('rejoin from the calls bar', () =>
			[...document.querySelectorAll('[data-testid="calls-bar"] > div')]
				.find((row) => row.textContent.includes('Revisione sito'))
				.querySelector('button')
				.click()
		);
		let browser = null;
		await waitFor(
			'the call window opens in the browser',
			async () => (await appWindows()).includes('call') && !!(browser = await callBrowser()),
			{ timeoutMs: 60_000 }
		);
		const xid = await browserWindow(browser.pid);
		await waitFor(
			'the calls bar hides while the call window is open',
			async () => !(await page.present('[data-testid="calls-bar"]')),
			{ timeoutMs: 10_000 }
		);
		await waitFor(
			'both are in the call',
			async () => ((await calls('open')).call[MEDIA] ?? []).length === 2,
			{ timeoutMs: 60_000 }
		);

		// Video both ways within 20 s: frames decoded in the app's page and in Anna's.
		await waitFor(
			"the app's page decodes Anna's video",
			async () => (await probe()).tiles.find((t) => t.name === 'Anna Rossi')?.frames > 0,
			{ timeoutMs: 20_000, intervalMs: 250 }
		);
		await anna.waitForFunction(
			() => {
				const video = document.querySelector(
					'[data-testid="call-tile"][data-name="Marta Team"] video'
				);
				return video?.getVideoPlaybackQuality().totalVideoFrames > 0;
			},
			null,
			{ timeout: 20_000, polling: 100 }
		);
		// Audio both ways: each side hears the other's fake microphone speak.
		const martaAtAnna = anna.locator('[data-testid="call-tile"][data-name="Marta Team"]');
		await anna.waitForFunction(
			() =>
				document.querySelector('[data-testid="call-tile"][data-name="Marta Team"]')?.dataset
					.speaking === 'true'
		);
		await waitFor(
			"the app's page hears Anna speak",
			async () => (await probe()).tiles.find((t) => t.name === 'Anna Rossi')?.speaking,
			{ timeoutMs: 30_000, intervalMs: 250 }
		);
		// Marta is the staff member who started it: her page records, and Anna is told.
		assert.match(
			await anna.getByTestId('recorded-banner').innerText(),
			/This call is being recorded\. Marta Team is recording it for the Quilo team\./
		);
		assert.equal((await probe()).rec, true);

		// Marta mutes herself in the browser: Anna sees the mark.
		assert.equal(await martaAtAnna.getByTestId('muted').count(), 0);
		await pressInBrowser(xid, 'mute', 'mic');
		await martaAtAnna.getByTestId('muted').waitFor();

		// The recorder writes its chunks into the app's data folder through the bridge.
		const data = join(world.folders.XDG_DATA_HOME, settings.bundle_id);
		const manifestName = await waitFor(
			'the recording manifest is written',
			async () =>
				(await readdir(join(data, 'calls')).catch(() => [])).find(
					(name) => name.startsWith(`${MEDIA}-`) && name.endsWith('.json')
				),
			{ timeoutMs: 30_000 }
		);
		const manifest = JSON.parse(await readFile(join(data, 'calls', manifestName), 'utf8'));
		const base = `calls/${MEDIA}-${manifest.startedAt}`;
		assert.equal(manifestName, `${MEDIA}-${manifest.startedAt}.json`);
		assert.deepEqual(
			{ ...manifest, audioType: undefined, videoType: undefined },
			{
				callId: MEDIA,
				company: '42',
				title: 'Revisione sito',
				startedAt: manifest.startedAt,
				audioType: undefined,
				videoType: undefined,
				audio: `${base}.audio.${manifest.audioType.startsWith('audio/mp4') ? 'm4a' : 'webm'}`,
				video: `${base}.${manifest.videoType.startsWith('video/mp4') ? 'mp4' : 'webm'}`
			}
		);
		const size = async (file) => (await stat(join(data, file)).catch(() => ({ size: 0 }))).size;
		await waitFor(
			'the first chunks of both recordings are written',
			async () => (await size(manifest.audio)) > 0 && (await size(manifest.video)) > 0,
			{ timeoutMs: 40_000, intervalMs: 500 }
		);

		// The browser's own close while recording: the page keeps the window and asks.
		await run('xdotool', ['windowfocus', '--sync', xid]);
		await run('xdotool', ['key', '--clearmodifiers', 'ctrl+w']);
		await waitFor('the page asks before leaving', async () => (await probe()).dialog, {
			timeoutMs: 30_000,
			intervalMs: 250
		});
		assert.ok((await appWindows()).includes('call'));
		assert.ok((await liveInGroups(new Set([browser.pid]))).length > 0, 'the browser is there');
		assert.equal((await probe()).rec, true, 'still recording');

		// Hanging up there stops the recording; the save form stays until the page is done.
		await pressInBrowser(xid, 'hang up from the dialog', 'leave-hang-up', { inDialog: true });
		await waitFor('the save form shows', async () => (await probe()).saveForm, {
			timeoutMs: 30_000,
			intervalMs: 250
		});
		assert.ok((await size(manifest.audio)) > 0 && (await size(manifest.video)) > 0);
		assert.ok((await appWindows()).includes('call'));
		await pressInBrowser(xid, 'discard', 'discard');
		await pressInBrowser(xid, 'confirm the discard', 'discard');
		await waitFor(
			'the discarded recording leaves no files',
			async () =>
				(await readdir(join(data, 'calls'))).every((name) => !name.startsWith(`${MEDIA}-`)),
			{ timeoutMs: 30_000 }
		);

		// Ending closes the browser's window; the calls bar shows the call Anna is still in.
		await pressInBrowser(xid, 'close the window', 'close-window');
		await windowGone(browser);
		await waitFor('the calls bar shows the call again', barRow, { timeoutMs: 30_000 });
	} finally {
		await pages.stop();
	}
});

test('killing the app during a call leaves no browser behind', async () => {
	const browser = await answerInBrowser(KILLED);
	killed = true;
	process.kill(browser.app, 'SIGKILL');
	await waitFor(
		'the browser ends with the app',
		async () => (await liveInGroups(new Set([browser.pid]))).length === 0,
		{ timeoutMs: 5_000 }
	);
});
