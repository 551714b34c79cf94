// What the agent console's browser suites share: waiting on a condition with
// a time limit, the stand-in's request record, and the team console opened on
// one agent of the sample company.
import { openAdminCompany, openPage } from './harness.mjs';

export const TIMEOUT = 30_000;

/** Polls `check` until it answers something truthy; fails naming `what` after the limit. */
export async function until(what, check, timeout = TIMEOUT) {
	const end = Date.now() + timeout;
	for (;;) {
		const value = await check();
		if (value) return value;
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

/** The stand-in's recorded requests of one method whose path ends with `suffix`. */
export const recorded = (state, method, suffix) =>
	state.requests.filter((r) => r.method === method && r.path.endsWith(suffix));

/**
 * Staff on "/admin", company 42, the activation of `module`, with `init` (the
 * suite's native fakes) run in the page first.
 */
export async function openStaffAgent(world, init, module = 'whatsapp') {
	const page = await openPage(world, {
		files: await world.sessionFiles('team@quilo.test'),
		locale: 'en'
	});
	await page.addInitScript(init);
	await openAdminCompany(page, world.origin);
	// Picking a company may open its first activation: back to the company's list first.
	const back = page.getByTestId('back-to-company');
	const item = page.locator(`[data-module-item="${module}"]`);
	await until('the company open', async () => (await back.count()) > 0 || (await item.count()) > 0);
	if ((await back.count()) > 0) await back.click();
	await item.click({ timeout: TIMEOUT });
	await page.getByTestId('agent-overview').waitFor({ timeout: TIMEOUT });
	return page;
}
