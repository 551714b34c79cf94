// Two worlds at once, as two suites running side by side would have them: each
// page reaches only its own stand-in, seeded differently, and each stand-in
// records only its own page's requests.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openPage, startWorld } from './lib/harness.mjs';
import { bearerPerson } from '../../testing/stand-in/util.mjs';

let worlds = [];
before(async () => {
	worlds = await Promise.all([startWorld(), startWorld()]);
});
after(() => Promise.all(worlds.map((w) => w.stop())));

test('two stand-ins on their own ports serve two pages at the same time', async () => {
	const [staff, customer] = worlds;
	assert.notEqual(staff.api, customer.api);
	// The same person is staff in one world and a customer in the other.
	staff.standIn.state.person('anna@rossi.test').isAdmin = true;

	const land = async (world, path) => {
		const page = await openPage(world, { files: await world.sessionFiles('anna@rossi.test') });
		await page.goto(`${world.origin}/`);
		await page.waitForURL((url) => url.pathname === path, { timeout: 15_000 });
		await page.context().close();
	};
	await Promise.all([land(staff, '/admin'), land(customer, '/app')]);

	for (const world of worlds) {
		const me = world.standIn.state.requests.filter((r) => r.path === '/app/me');
		assert.ok(me.length >= 1, `${world.api} saw its page's account request`);
		for (const request of me)
			assert.ok(
				bearerPerson(world.standIn.state, request),
				`${world.api} saw only sessions it issued itself`
			);
	}
});
