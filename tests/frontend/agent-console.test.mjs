// The messaging-agent console in Chromium through "/app" against the stand-in:
// overview, charts and tooltip, handoffs and bookings, pause and resume,
// requests and notices (optimistic, dimmed, rolled back), the catalogue,
// the Telegram agent's block tabs, switching activations, both languages.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { join } from 'node:path';
import { TIMEOUT, openStaffAgent, recorded, until } from './lib/agent-pages.mjs';
import { ROOT, openPage, pickDay, startWorld } from './lib/harness.mjs';

const { addAgentModules } = await import(join(ROOT, 'testing/stand-in/routes/agent.mjs'));

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => {
	world.standIn.state.reset();
	addAgentModules(world.standIn.state);
});

const state = () => world.standIn.state;
const agent = (inst = 'wa-1') => state().agent.agents.get(`42/${inst}`);
const requests = (method, suffix) => recorded(state(), method, suffix);

function nativeFakes() {
	const fake = window.__QUILO_FAKE__;
	const native = { opened: [], copied: [] };
	window.__NATIVE__ = native;
	fake.handle('plugin:opener|open_url', (a) => (native.opened.push(a.url), null));
	fake.handle('plugin:notification|is_permission_granted', () => false);
	fake.handle('plugin:app|version', () => '0.0.53');
	Object.defineProperty(navigator, 'clipboard', {
		value: { writeText: async (text) => void native.copied.push(text) }
	});
}

async function openAgent({
	email = 'anna@rossi.test',
	locale = 'en',
	instance = 'wa-1',
	path = '/app'
} = {}) {
	const page = await openPage(world, { files: await world.sessionFiles(email), locale });
	await page.addInitScript(nativeFakes);
	await page.goto(`${world.origin}${path}`);
	await page.locator(`[data-module="${instance}"]`).click({ timeout: TIMEOUT });
	await page.getByTestId('agent-overview').waitFor({ timeout: TIMEOUT });
	return page;
}

const tab = (page, key) => page.locator(`[data-section="${key}"]`).click({ timeout: TIMEOUT });
const toast = (page, text) =>
	page.locator('[data-sonner-toast]', { hasText: text }).waitFor({ timeout: TIMEOUT });

describe('the customer console', () => {
	test('overview, a bar tooltip, handoffs as text and bookings in order', async () => {
		const page = await openAgent();
		assert.equal(await page.getByTestId('agent-name').textContent(), 'Rossi Arredamenti');
		assert.equal((await page.getByTestId('quality').textContent()).trim(), 'High');
		assert.equal(
			(await page.getByTestId('limit').textContent()).trim(),
			'1,000 contacts in 24 hours'
		);
		// Client tabs in order, the open items as the requests badge (two requests, one proposed notice).
		const sections = await page
			.locator('[data-section]')
			.evaluateAll((els) => els.map((e) => e.dataset.section));
		assert.deepEqual(sections, [
			'overview',
			'handoffs',
			'catalog',
			'knowledge',
			'tools',
			'documenti',
			'requests',
			'send'
		]);
		assert.match(await page.getByTestId('open-count').textContent(), /3 open/);

		const bars = page.getByTestId('bar');
		assert.equal(await bars.count(), 14);
		await bars.nth(13).hover();
		const tip = page.getByRole('tooltip');
		await tip.waitFor({ timeout: TIMEOUT });
		assert.match(await tip.textContent(), /Conversations/);
		assert.match(await tip.textContent(), /Meta paid messages/);
		await page.getByRole('button', { name: '5 weeks' }).click();
		await until('35 bars', async () => (await bars.count()) === 35);
		assert.match(
			await page.getByTestId('metric-conversations').getByTestId('metric-note').textContent(),
			/In the period/
		);

		await tab(page, 'handoffs');
		const handoffs = page.getByTestId('handoff');
		await handoffs.first().waitFor({ timeout: TIMEOUT });
		assert.equal(await handoffs.count(), 4);
		assert.equal(
			await page.getByTestId('handoffs').locator('img').count(),
			0,
			'a name is text, never markup'
		);
		assert.match(await handoffs.nth(2).textContent(), /<img src=x/);
		assert.match(await handoffs.nth(0).textContent(), /Paused until/);
		assert.equal(
			await handoffs.nth(0).getByRole('button').count(),
			0,
			'clients cannot resume a chat'
		);
		const names = await page
			.getByTestId('booking')
			.evaluateAll((els) => els.map((e) => e.querySelector('p')?.textContent?.trim()));
		assert.deepEqual(names, ['Sara Galli', 'Giulia Bianchi', 'Franco Riva', 'Anna Conti', '—']);
		await page.context().close();
	});

	test('pause and resume; a failing pause keeps its dialog and warns', async () => {
		const page = await openAgent();
		state().failures.push({
			method: 'POST',
			path: '/app/wa/42/wa-1/ai',
			status: 500,
			body: { error: { message: 'servizio <b>giù</b>' } },
			times: 1
		});
		await page.getByRole('button', { name: 'Pause' }).click();
		const dialog = page.getByTestId('pause-dialog');
		await dialog.waitFor({ timeout: TIMEOUT });
		await dialog.getByRole('button', { name: 'Pause' }).click();
		await toast(page, 'The pause did not go through');
		await toast(page, 'servizio <b>giù</b>');
		assert.equal(await dialog.isVisible(), true);
		assert.equal(await page.getByTestId('ai-state').getAttribute('data-answering'), 'true');

		await dialog.getByRole('button', { name: 'Pause' }).click();
		await until('the dialog to close', async () => !(await dialog.isVisible()));
		await until(
			'paused',
			async () => (await page.getByTestId('ai-state').getAttribute('data-answering')) === 'false'
		);
		assert.equal(agent().number.aiPausedBy, 'client');
		assert.match(await page.getByTestId('paused-note').textContent(), /your company/);
		await page.getByRole('button', { name: 'Resume' }).click();
		await until(
			'answering',
			async () => (await page.getByTestId('ai-state').getAttribute('data-answering')) === 'true'
		);
		assert.equal(agent().number.aiEnabled, true);
		await page.context().close();
	});

	test('a request shows dimmed until confirmed; with the network cut it goes and the values come back', async () => {
		const page = await openAgent();
		await tab(page, 'send');
		await page.getByTestId('send-tab').waitFor({ timeout: TIMEOUT });
		await page.locator('[data-kind="faq"]').click();
		await page.getByText('+ Add').click();
		await page.locator('#wa-faq-items-0-q').fill('Avete il parcheggio?');
		await page.locator('#wa-faq-items-0-a').fill('Sì, gratuito.');
		state().failures.push({
			method: 'POST',
			path: '/app/wa/42/wa-1/requests',
			delay: 3000,
			times: 1
		});
		await page.getByTestId('send').click();
		await tab(page, 'requests');
		const pending = page.locator('[data-testid="request"][data-pending="true"]');
		await pending.waitFor({ timeout: TIMEOUT });
		assert.match(
			await pending.getByTestId('request-data').textContent(),
			/Question: Avete il parcheggio\?/
		);
		await until('the request confirmed', async () => (await pending.count()) === 0);
		assert.equal(agent().requests[0].kind, 'faq');
		assert.deepEqual(agent().requests[0].data, {
			items: [{ q: 'Avete il parcheggio?', a: 'Sì, gratuito.' }]
		});
		// Server-given data and reasons are text.
		const rejected = page.locator('[data-testid="request"][data-id="r1"]');
		assert.match(await rejected.textContent(), /mystery/);
		assert.match(await rejected.textContent(), /<b>testo<\/b>/);
		assert.match(await rejected.textContent(), /Reason: Non è chiaro <i>cosa<\/i> cambiare/);

		await tab(page, 'send');
		await page.locator('[data-kind="document"]').click();
		await page.locator('#wa-document-title').fill('Listino 2027');
		await page.locator('#wa-document-content').fill('Divani e tavoli');
		state().failures.push({
			method: 'POST',
			path: '/app/wa/42/wa-1/requests',
			network: true,
			times: 20
		});
		// (Chromium sends a POST again when a reused connection drops.)
		await page.getByTestId('send').click();
		await until(
			'the values back',
			async () => (await page.locator('#wa-document-title').inputValue()) === 'Listino 2027'
		);
		assert.equal(await page.locator('#wa-document-content').inputValue(), 'Divani e tavoli');
		await tab(page, 'requests');
		await page.getByTestId('requests-tab').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.locator('[data-testid="request"][data-pending="true"]').count(), 0);
		assert.equal(agent().requests.filter((r) => r.kind === 'document').length, 0);
		await page.context().close();
	});

	test('a notice: Send stays off for a period ending before it starts, then goes out proposed', async () => {
		const page = await openAgent();
		await tab(page, 'send');
		await page.locator('[data-kind="notice"]').click();
		await page.locator('#wa-notice-text').fill('Chiusi per ferie');
		await pickDay(page, 'wa-notice-from', '2027-08-10');
		await pickDay(page, 'wa-notice-to', '2027-08-09');
		// The app's own date field writes the day as the app does, not in the webview's order.
		assert.equal(await page.getByTestId('wa-notice-to').innerText(), '9 Aug 2027');
		assert.equal(await page.getByTestId('send').isDisabled(), true);
		await pickDay(page, 'wa-notice-to', '2027-08-20');
		await page.getByTestId('send').click();
		await toast(page, 'Sent');
		await until('the notice stored', () =>
			agent().notices.find((n) => n.text === 'Chiusi per ferie')
		);
		assert.equal(agent().notices.at(-1).status, 'proposed');
		await tab(page, 'knowledge');
		const view = page.getByTestId('knowledge-view');
		await view.getByText('Chiusi per ferie').waitFor({ timeout: TIMEOUT });
		assert.match(await view.textContent(), /Version 2/);
		await page.context().close();
	});

	test('the catalogue: a password shown once, a search, prices in the chosen field', async () => {
		const page = await openAgent();
		await tab(page, 'catalog');
		await page.getByTestId('easyfatt').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('catalog-save').isDisabled(), true);
		await page.getByRole('button', { name: 'Shopify' }).click();
		assert.equal(await page.getByTestId('catalog-save').isDisabled(), false);
		await page.getByRole('button', { name: 'Danea Easyfatt' }).click();
		assert.equal(
			await page.getByTestId('catalog-save').isDisabled(),
			true,
			'back to the stored source'
		);
		assert.match(await page.getByTestId('password-state').textContent(), /No password yet/);
		await page.getByRole('button', { name: 'Create the password' }).click();
		await page.getByTestId('password-once').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.locator('#easyfatt-password').inputValue(), 'pw-1-Xk29q');

		await page.getByPlaceholder('Code or description').fill('tavolo');
		await page.getByRole('button', { name: 'Search', exact: true }).click();
		const rows = page.getByTestId('products').locator('tbody tr');
		await rows.first().waitFor({ timeout: TIMEOUT });
		const table = await rows.evaluateAll((trs) =>
			trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent.trim()))
		);
		assert.deepEqual(
			table.map((r) => r[0]),
			['TAV-02']
		);
		assert.equal(table[0][2], '€610.00');
		assert.equal(table[0][3], '0 pz');
		assert.ok(requests('GET', '/app/catalog/42/search').some((r) => r.query === '?q=tavolo'));
		await page.context().close();
	});

	test('a Telegram agent lists its block tabs; switching activations never shows the other agent', async () => {
		const page = await openAgent({ instance: 'wa-1' });
		state().failures.push({ method: 'GET', path: '/app/wa/42/tg-1', delay: 3000, times: 1 });
		await page.getByTestId('module-nav').getByRole('button').first().click();
		await page.locator('[data-module="tg-1"]').click({ timeout: TIMEOUT });
		await page.getByTestId('agent-loading').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('agent-name').count(), 0, 'no data of the previous agent');
		await page.getByTestId('agent-overview').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('agent-name').textContent(), '@rossi_bot');
		const sections = await page
			.locator('[data-section]')
			.evaluateAll((els) => els.map((e) => [e.dataset.section, e.textContent.trim()]));
		const keys = sections.map(([k]) => k);
		assert.ok(keys.includes('segnalazioni') && keys.includes('rapportini'));
		assert.ok(!keys.includes('documenti'), 'documents only with the tool on');
		assert.match(sections.find(([k]) => k === 'credentials')[1], /Bot logins/);
		await tab(page, 'rapportini');
		await page
			.getByTestId('files-view')
			.or(page.locator('[data-block-type="files"]'))
			.or(page.getByText('Work sheets'))
			.first()
			.waitFor({ timeout: TIMEOUT });
		await page.context().close();
	});

	test('in Italian', async () => {
		const page = await openAgent({ locale: 'it' });
		assert.equal((await page.getByTestId('quality').textContent()).trim(), 'Alta');
		assert.match(
			await page.locator('[data-section="handoffs"]').textContent(),
			/Passaggi e prenotazioni/
		);
		await tab(page, 'send');
		assert.match(
			await page.getByTestId('send-tab').textContent(),
			/Lo leggiamo noi prima che arrivi all'agente\./
		);
		await page.context().close();
	});
});

const openStaff = () => openStaffAgent(world, nativeFakes);
const staffTab = (page, key) =>
	page.locator(`[data-section-item="${key}"]`).click({ timeout: TIMEOUT });

describe('the team console', () => {
	test('groups, approving a notice, rejecting a request with a reason, resuming a chat, the log', async () => {
		const page = await openStaff();
		const group = (id) =>
			page
				.getByTestId(`sections-${id}`)
				.locator('[data-section-item]')
				.evaluateAll((els) => els.map((e) => e.dataset.sectionItem));
		assert.deepEqual(await group('client'), ['send']);
		assert.deepEqual(await group('admin'), ['kb', 'meta', 'settings', 'test', 'log']);
		assert.ok((await group('general')).includes('requests'));

		await staffTab(page, 'requests');
		const notices = page.getByTestId('notices-to-approve');
		await notices.getByRole('button', { name: 'Approve' }).click();
		await until(
			'the notice approved',
			() => agent().notices.find((n) => n.id === 'n1').status === 'approved'
		);
		await until('the card gone', async () => (await notices.count()) === 0);

		const request = page.locator('[data-testid="request"][data-id="r4"]');
		await request.getByRole('button', { name: 'Reject' }).click();
		const dialog = page.getByTestId('reject-dialog');
		await dialog.getByLabel('Reason').fill('  Già presente  ');
		await dialog.getByRole('button', { name: 'Reject' }).click();
		await until(
			'the request rejected',
			() => agent().requests.find((r) => r.id === 'r4').status === 'rejected'
		);
		assert.equal(agent().requests.find((r) => r.id === 'r4').reason, 'Già presente');
		await until('the reason shown', async () =>
			/Reason: Già presente/.test(await request.textContent())
		);

		await staffTab(page, 'handoffs');
		await page.getByRole('button', { name: 'Resume the agent in this chat' }).click();
		await page
			.locator('[data-sonner-toast]', { hasText: 'The agent answers again in this chat.' })
			.waitFor({ state: 'attached', timeout: TIMEOUT });
		const unpause = requests('POST', '/app/admin/wa/42/wa-1/worker/unpause');
		assert.deepEqual(JSON.parse(unpause[0].body), { contact: '393331112222' });
		await until(
			'no paused chat',
			async () =>
				(await page.getByRole('button', { name: 'Resume the agent in this chat' }).count()) === 0
		);

		await staffTab(page, 'log');
		const rows = page.getByTestId('log').locator('tbody tr');
		await rows.first().waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await rows.evaluateAll((trs) => trs.map((tr) => tr.dataset.level)), [
			'error',
			'warn',
			'info'
		]);
		assert.match(await rows.nth(0).textContent(), /E_TIMEOUT\s*Nessuna risposta/);
		assert.match(await rows.nth(1).textContent(), /<b>YELLOW<\/b>/);
		await page.context().close();
	});

	test('knowledge: save, publish with unsaved changes saves once first, restore asks with unsaved changes', async () => {
		const page = await openStaff();
		await staffTab(page, 'kb');
		const badge = page.getByTestId('draft-badge');
		await badge.waitFor({ timeout: TIMEOUT });
		assert.equal(
			await badge.getAttribute('data-unsaved'),
			'false',
			'a draft in another member order is not changed'
		);
		await page.locator('#kb-business-name').fill('Rossi Arredamenti S.r.l.');
		assert.equal(await badge.getAttribute('data-unsaved'), 'true');
		await page.getByRole('button', { name: 'Save the draft' }).click();
		await toast(page, 'Draft saved.');
		assert.equal(agent().draft.content.business.name, 'Rossi Arredamenti S.r.l.');
		assert.deepEqual(agent().draft.content.tone, {
			address: 'lei',
			style: 'formale',
			languages: 'italiano, inglese'
		});
		assert.equal(await badge.getAttribute('data-unsaved'), 'false');

		await page.locator('[data-section="tone"]').click();
		await page.locator('#kb-tone-languages').fill('italiano');
		await page.getByRole('button', { name: 'Publish' }).click();
		const publish = page.getByTestId('publish-dialog');
		assert.match(await publish.textContent(), /unsaved changes/);
		const saves = requests('PUT', '/draft').length;
		await publish.getByRole('button', { name: 'Publish' }).click();
		await toast(page, 'Version 3 published.');
		assert.equal(requests('PUT', '/draft').length, saves + 1);
		assert.equal(agent().knowledge.content.tone.languages, 'italiano');

		await page.locator('#kb-tone-languages').fill('inglese');
		await page.locator('[data-version="1"]').getByRole('button', { name: 'Restore' }).click();
		const restore = page.getByTestId('restore-dialog');
		await restore.getByRole('button', { name: 'Restore' }).click();
		await toast(page, 'Version 1 is the draft again.');
		assert.deepEqual(agent().draft.content, { business: { name: 'Rossi' } });
		await page.locator('[data-section="business"]').click();
		assert.equal(await page.locator('#kb-business-name').inputValue(), 'Rossi');
		await page.context().close();
	});

	test('the price field the agent uses', async () => {
		const page = await openStaff();
		await staffTab(page, 'catalog');
		await page.getByTestId('price-use').waitFor({ timeout: TIMEOUT });
		await page.locator('#price-field').selectOption('net2');
		await until('stored', () => agent().priceUse.priceField === 'net2');
		assert.deepEqual(JSON.parse(requests('PUT', '/app/wa/42/wa-1/catalog')[0].body), {
			priceField: 'net2'
		});
		await page.getByRole('switch').nth(1).check();
		await until('stock said', () => agent().priceUse.sayStock === true);
		await page.getByPlaceholder('Code or description').fill('tavolo');
		await page.getByRole('button', { name: 'Search', exact: true }).click();
		await until(
			'the net price',
			async () =>
				(await page
					.getByTestId('price')
					.first()
					.textContent()
					.catch(() => '')) === '€450.00'
		);
		await page.context().close();
	});
});
