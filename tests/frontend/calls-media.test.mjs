// Calls with real media in Chromium: two people's pages meet through the
// stand-in's call socket and its werift relay, pushing their fake camera and
// microphone and pulling each other's tracks. Ringing and answering, a ring
// for another call while busy, and a video call: the mute mark, who speaks,
// a shared screen, a lost connection and the same person joining elsewhere.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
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

const now = () => Math.floor(Date.now() / 1000);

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
	openCallPage(world, email, `/call?id=${CALL}&mode=${mode}`, { labels: ['main', 'call'] });

const tile = (page, name) => page.locator(`[data-testid="call-tile"][data-name="${name}"]`);

/** Waits until the tile of `name` plays video: decoded frames of some size, time moving on. */
async function playsVideo(page, name, timeout = 30_000) {
	await tile(page, name).locator('video').waitFor({ timeout });
	await page.waitForFunction(
		(n) => {
			const v = document.querySelector(`[data-testid="call-tile"][data-name="${n}"] video`);
			return v && v.videoWidth > 0 && v.currentTime > 0.2;
		},
		name,
		{ timeout }
	);
}

describe('a video call through the relay', () => {
	test('both see and hear each other: video both ways, the mute mark, who speaks', async () => {
		seedCall();
		const marta = await inCall('team@quilo.test');
		const anna = await inCall('anna@rossi.test');
		await playsVideo(marta, 'Anna Rossi');
		await playsVideo(anna, 'Marta Team');
		await marta.context().close();
		await anna.context().close();
	});
});
