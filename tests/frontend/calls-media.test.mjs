// Calls with real media in Chromium: two people's pages meet through the
// stand-in's call socket and its werift relay, pushing their fake camera and
// microphone and pulling each other's tracks. Ringing and answering, a ring
// for another call while busy, and a video call: the mute mark, who speaks,
// the camera off and on, a shared screen, a lost connection and the same
// person joining elsewhere.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { openCallPage } from './lib/calls-pages.mjs';
import { control, startWorld } from './lib/harness.mjs';

const CALL = '0123abcd-0000-4000-8000-000000000001';
const OTHER = '0123abcd-0000-4000-8000-000000000002';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => control('reset'));
// Every page a case opened, closed after it even when it fails: a page left
// in the call would go on joining it in the next case.
const opened = [];
afterEach(async () => {
	for (const page of opened.splice(0)) await page.context().close();
});

const now = () => Math.floor(Date.now() / 1000);
// Media in several pages at once is slow on a busy machine: every wait may take this long.
const LIMIT = 60_000;

/** A page of `email` on `path` (see openCallPage) whose waits allow for a busy machine. */
async function callPage(email, path, options) {
	const page = await openCallPage(world, email, path, options);
	opened.push(page);
	page.setDefaultTimeout(LIMIT);
	return page;
}

/**
 * A live call of company 42 between Marta (staff) and Anna. Someone else
 * started it, so neither page records.
 */
function seedCall(mode = 'video') {
	world.standIn.state.app.calls.config = { team: true };
	world.standIn.state.app.calls.list = [
		{
			id: CALL,
			company: '42',
			kind: 'ring',
			mode,
			status: 'live',
			title: 'Revisione sito',
			createdBy: { id: 'staff-2', name: 'Luca Team' },
			invitees: [
				{ id: 'gid://shopify/Customer/7001', name: 'Anna Rossi' },
				{ id: 'staff-1', name: 'Marta Team' }
			],
			createdAt: now() - 60,
			startedAt: now() - 60
		}
	];
}

const inCall = (email, mode = 'video') =>
	callPage(email, `/call?id=${CALL}&mode=${mode}`, { labels: ['main', 'call'] });

const tile = (page, name) => page.locator(`[data-testid="call-tile"][data-name="${name}"]`);

/**
 * Waits until the tile of `name` plays video: decoded frames of some size and
 * half a second more of them since first seen (a stalled stream never gets there).
 */
async function playsVideo(page, name, timeout = LIMIT) {
	await tile(page, name).locator('video').waitFor({ timeout });
	await page.waitForFunction(
		(n) => {
			const v = document.querySelector(`[data-testid="call-tile"][data-name="${n}"] video`);
			if (!v || v.videoWidth === 0) return false;
			v.__from ??= v.currentTime;
			return v.currentTime - v.__from > 0.5;
		},
		name,
		{ timeout, polling: 100 }
	);
}

/** Asks the stand-in's calls controls ("/__calls/<name>"). */
const calls = async (name, body = {}) =>
	(
		await fetch(`${world.api}/__calls/${name}`, { method: 'POST', body: JSON.stringify(body) })
	).json();

/** The main window's page of `email`, once its ring socket is open. */
async function mainWindow(email) {
	const page = await callPage(email, '/app');
	for (let i = 0; i < 300; i += 1) {
		const { ring } = await calls('open');
		if (ring[email]) return page;
		await new Promise((r) => setTimeout(r, 100));
	}
	throw new Error(`no ring socket of ${email}`);
}

/**
 * Events one page's core sent to the window labelled "call", handed to
 * `target` as its own core would: each window has its own fake shell.
 */
async function relayEvents(from, target, handed = 0) {
	const sent = await from.evaluate(() =>
		window.__QUILO_FAKE__.calls
			.filter((c) => c.cmd === 'plugin:event|emit_to' && c.args.target === 'call')
			.map((c) => c.args)
	);
	for (const { event, payload } of sent.slice(handed))
		await target.evaluate(([e, p]) => window.__QUILO_FAKE__.emit(e, p, 'call'), [event, payload]);
	return sent.length;
}

describe('ringing', () => {
	test('a ring opens the panel, answering joins with video, a second ring while busy only says so', async () => {
		seedCall();
		const marta = await inCall('team@quilo.test');
		await marta.getByText('Waiting for the others…').waitFor();
		const main = await mainWindow('anna@rossi.test');
		const ring = {
			t: 'ring',
			callId: CALL,
			until: Date.now() + 30_000,
			from: { name: 'Marta Team' },
			companyName: 'Quilo',
			mode: 'video'
		};
		await calls('push', { email: 'anna@rossi.test', message: ring });
		await main.waitForFunction(() => window.__WINDOWS__.created.length === 1);
		const [{ url }] = await main.evaluate(() => window.__WINDOWS__.created);

		// The call window the core opened on that address.
		const panel = await callPage('anna@rossi.test', url, { labels: ['main', 'call'] });
		const ringing = panel.getByTestId('ringing');
		await ringing.waitFor();
		assert.match(await ringing.innerText(), /Incoming video call\s+Marta Team is calling you/i);
		await ringing.getByRole('button', { name: 'Answer' }).click();
		await playsVideo(marta, 'Anna Rossi');
		await playsVideo(panel, 'Marta Team');
		// Answering turned the small panel into a normal window.
		const commands = (await panel.evaluate(() => window.__WINDOWS__.commands)).map((c) => c.cmd);
		for (const cmd of ['set_always_on_top', 'set_resizable', 'set_size', 'center'])
			assert.ok(commands.includes(cmd), `${cmd} in ${commands}`);

		// Another call rings meanwhile: the main window hands it to the call window, which
		// only says so; the call goes on.
		await calls('push', {
			email: 'anna@rossi.test',
			message: { ...ring, callId: OTHER, from: { name: 'Bruno Verdi' }, until: Date.now() + 30_000 }
		});
		await main.waitForFunction(() =>
			window.__QUILO_FAKE__.calls.some((c) => c.cmd === 'plugin:event|emit_to')
		);
		await relayEvents(main, panel);
		await panel
			.locator('[data-sonner-toast]')
			.filter({ hasText: 'Bruno Verdi is calling you, but you are already in a call.' })
			.waitFor();
		assert.equal((await main.evaluate(() => window.__WINDOWS__.created)).length, 1);
		assert.equal(await panel.getByTestId('call-ended').count(), 0);
		await playsVideo(marta, 'Anna Rossi');
	});
});

describe('a video call through the relay', () => {
	test('video both ways; who speaks; the mute mark; the camera off and on; a shared screen comes and goes', async () => {
		seedCall();
		const marta = await inCall('team@quilo.test');
		const anna = await inCall('anna@rossi.test');
		await playsVideo(marta, 'Anna Rossi');
		await playsVideo(anna, 'Marta Team');

		// The fake microphone beeps: the others see Anna speak, and she sees herself.
		const annaAtMarta = tile(marta, 'Anna Rossi');
		await marta.waitForFunction(
			() =>
				document.querySelector('[data-testid="call-tile"][data-name="Anna Rossi"]')?.dataset
					.speaking === 'true'
		);
		await anna.waitForFunction(
			() =>
				document.querySelector('[data-testid="call-tile"][data-name="You"]')?.dataset.speaking ===
				'true'
		);
		assert.equal(await annaAtMarta.getByTestId('muted').count(), 0);

		// Muted: the mark on both sides, and nobody hears her speak any more.
		await anna.getByRole('button', { name: 'Turn the microphone off' }).click();
		await annaAtMarta.getByTestId('muted').waitFor();
		await tile(anna, 'You').getByTestId('muted').waitFor();
		await marta.waitForFunction(
			() =>
				document.querySelector('[data-testid="call-tile"][data-name="Anna Rossi"]')?.dataset
					.speaking === 'false'
		);
		await anna.getByRole('button', { name: 'Turn the microphone on' }).click();
		await annaAtMarta.getByTestId('muted').waitFor({ state: 'detached' });

		// Her camera off: her initials instead of the video; on again: a new track plays.
		await anna.getByRole('button', { name: 'Turn the camera off' }).click();
		await annaAtMarta.locator('video').waitFor({ state: 'detached' });
		assert.equal(await annaAtMarta.getByText('AR', { exact: true }).count(), 1);
		await anna.getByRole('button', { name: 'Turn the camera on' }).click();
		await playsVideo(marta, 'Anna Rossi');

		// Her screen: large on both pages, playing at Marta's, gone when she stops.
		await anna.getByRole('button', { name: 'Share the screen' }).click();
		await playsVideo(marta, "Anna Rossi's screen");
		await tile(anna, "You's screen").waitFor();
		await anna.getByRole('button', { name: 'Stop sharing' }).click();
		await tile(marta, "Anna Rossi's screen").waitFor({ state: 'detached' });
		await playsVideo(marta, 'Anna Rossi');
	});

	test('a lost connection reconnects: away at the other side meanwhile, then media again', async () => {
		seedCall();
		const marta = await inCall('team@quilo.test');
		const anna = await inCall('anna@rossi.test');
		await playsVideo(marta, 'Anna Rossi');
		// The socket drops and the first two joins after it fail: Anna keeps trying.
		await control('fail', {
			method: 'POST',
			path: `/app/calls/${CALL}/join`,
			status: 503,
			times: 2
		});
		await calls('close', { email: 'anna@rossi.test', callId: CALL, code: 1011 });
		await anna.getByText('Connection lost: reconnecting…').waitFor();
		await tile(marta, 'Anna Rossi').getByText('Connection lost, retrying…').waitFor();
		await anna.getByText('Connection lost: reconnecting…').waitFor({ state: 'detached' });
		await tile(marta, 'Anna Rossi')
			.getByText('Connection lost, retrying…')
			.waitFor({ state: 'detached' });
		await playsVideo(marta, 'Anna Rossi');
		await playsVideo(anna, 'Marta Team');
		const joins = (await (await control('requests', undefined, 'GET')).json()).filter(
			(r) => r.method === 'POST' && r.path === `/app/calls/${CALL}/join`
		);
		assert.equal(joins.length, 5, 'both joined, then Anna was refused twice and joined again');
	});

	test('joining again elsewhere replaces the first page (4001); the media follow the new one', async () => {
		seedCall();
		const marta = await inCall('team@quilo.test');
		const first = await inCall('anna@rossi.test');
		await playsVideo(marta, 'Anna Rossi');
		const second = await inCall('anna@rossi.test');
		const ended = first.getByTestId('call-ended');
		await ended.waitFor();
		assert.equal(
			await ended.locator('[data-reason]').innerText(),
			'You joined the call from another window or computer.'
		);
		assert.equal(await ended.getByRole('button', { name: 'Rejoin' }).count(), 1);
		await playsVideo(second, 'Marta Team');
		await playsVideo(marta, 'Anna Rossi');
		assert.deepEqual((await calls('open')).call[CALL].sort(), [
			'anna@rossi.test',
			'team@quilo.test'
		]);
	});
});
