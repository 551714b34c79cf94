// The agent console's configuration tabs in Chromium against the stand-in:
// tools and MCP tools, the test chat, settings, the number on Meta, the
// Telegram bot and team group, people and invites, approvals and expense
// claims (receipt, export through the fake shell's save_download and "Show").
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { join } from 'node:path';
import { TIMEOUT, openStaffAgent, recorded, until } from './lib/agent-pages.mjs';
import { ROOT, openPage, startWorld } from './lib/harness.mjs';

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
const lastBody = (method, suffix) => JSON.parse(requests(method, suffix).at(-1).body);
const fail = (method, path, message, times = 1) =>
	state().failures.push({ method, path, status: 400, body: { error: { message } }, times });

function nativeFakes() {
	const fake = window.__QUILO_FAKE__;
	const native = { opened: [], copied: [], saved: [], revealed: [], logs: [] };
	window.__NATIVE__ = native;
	fake.handle('plugin:opener|open_url', (a) => (native.opened.push(a.url), null));
	fake.handle('plugin:opener|reveal_item_in_dir', (a) => (native.revealed.push(a.path), null));
	fake.handle('save_download', (_a, request) => {
		const name = decodeURIComponent(request.headers.get('x-file-name') ?? '');
		native.saved.push({ name, bytes: Array.from(request.bytes ?? []) });
		return `/home/user/Downloads/${name}`;
	});
	fake.handle('plugin:notification|is_permission_granted', () => false);
	fake.handle('plugin:app|version', () => '0.0.53');
	Object.defineProperty(navigator, 'clipboard', {
		value: { writeText: async (text) => void native.copied.push(text) }
	});
	// Whatever the page logs, to check that no secret reaches the console.
	for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
		const original = console[level].bind(console);
		console[level] = (...args) => {
			native.logs.push(args.map(String).join(' '));
			original(...args);
		};
	}
}
const native = (page) => page.evaluate(() => window.__NATIVE__);

const openStaff = (module) => openStaffAgent(world, nativeFakes, module);

async function openCustomer(instance) {
	const page = await openPage(world, {
		files: await world.sessionFiles('anna@rossi.test'),
		locale: 'en'
	});
	await page.addInitScript(nativeFakes);
	await page.goto(`${world.origin}/app`);
	await page.locator(`[data-module="${instance}"]`).click({ timeout: TIMEOUT });
	await page.getByTestId('agent-overview').waitFor({ timeout: TIMEOUT });
	return page;
}

const staffTab = (page, key) =>
	page.locator(`[data-section-item="${key}"]`).click({ timeout: TIMEOUT });
const clientTab = (page, key) =>
	page.locator(`[data-section="${key}"]`).click({ timeout: TIMEOUT });
const toast = (page, text) =>
	page
		.locator('[data-sonner-toast]', { hasText: text })
		.first()
		.waitFor({ state: 'attached', timeout: TIMEOUT });

describe('tools', () => {
	test('staff switch a tool; a failing switch goes back; MCP tools ticked and unticked', async () => {
		const page = await openStaff();
		await staffTab(page, 'tools');
		const slot = page.locator('[data-testid="tool"][data-key="slot_liberi"]');
		await slot.waitFor({ timeout: TIMEOUT });
		assert.equal(await slot.getAttribute('data-badge'), 'off');
		// WhatsApp lists no internal tool.
		assert.equal(await page.locator('[data-key="note_spese"]').count(), 0);

		await slot.getByRole('switch').check();
		await toast(page, 'Tools saved.');
		await until('the switch stored', () => agent().number.tools.on.slot_liberi === true);
		const sent = lastBody('PATCH', '/app/admin/wa/42/wa-1').settings;
		assert.deepEqual(sent.tools, { prenota: true, passa_a_persona: true, slot_liberi: true });
		assert.equal(sent.model, 'standard', 'the rest of the settings travels along');
		await until('active', async () => (await slot.getAttribute('data-badge')) === 'active');

		fail('PATCH', '/app/admin/wa/42/wa-1', 'salvataggio <b>rifiutato</b>');
		const prenota = page.locator('[data-testid="tool"][data-key="prenota"]');
		// A click, not uncheck(): the refused switch may be back before the click returns.
		await prenota.getByRole('switch').click();
		await toast(page, 'salvataggio <b>rifiutato</b>');
		await until('the switch back', async () => await prenota.getByRole('switch').isChecked());
		assert.equal(agent().number.tools.on.prenota, true);

		// MCP: the safe tools on WhatsApp; the undeclared one is dimmed and cannot be ticked.
		const mcp = page.getByTestId('mcp-card');
		const ordini = mcp.locator('[data-id="crm:ordini"] input');
		await ordini.waitFor({ timeout: TIMEOUT });
		assert.equal(await mcp.locator('[data-id="crm:cliente"] input').isChecked(), true);
		assert.equal(await mcp.locator('[data-id="crm:tutto"] input').isDisabled(), true);
		assert.match(await mcp.locator('[data-id="crm:tutto"]').textContent(), /<b>ogni<\/b> dato/);
		assert.match(
			await mcp.locator('[data-id="crm:tutto"]').textContent(),
			/does not declare it safe on WhatsApp/
		);
		assert.match(await mcp.textContent(), /This server has no tools\./);
		await ordini.check();
		await until('ticked', () => agent().number.settings.mcpTools.includes('crm:ordini'));
		assert.deepEqual(lastBody('PATCH', '/app/admin/wa/42/wa-1').settings.mcpTools, [
			'crm:cliente',
			'crm:ordini'
		]);
		await until('enabled again', async () => !(await ordini.isDisabled()));
		await mcp.locator('[data-id="crm:cliente"] input').uncheck();
		await until('unticked', () => agent().number.settings.mcpTools.join() === 'crm:ordini');
		await page.context().close();
	});

	test('on Telegram a tool safe only on WhatsApp can only be unticked', async () => {
		agent('tg-1').number.settings.mcpTools = ['crm:ordini'];
		const page = await openStaff('telegram');
		await staffTab(page, 'tools');
		const ordini = page.locator('[data-id="crm:ordini"] input');
		await ordini.waitFor({ timeout: TIMEOUT });
		assert.equal(await ordini.isDisabled(), false, 'chosen before: it can be taken away');
		assert.equal(await page.locator('[data-id="crm:tutto"] input').isDisabled(), true);
		assert.ok(await page.locator('[data-key="note_spese"]').count(), 'internal tools on Telegram');
		await ordini.uncheck();
		await until('removed', () => agent('tg-1').number.settings.mcpTools.length === 0);
		await until('now locked', async () => await ordini.isDisabled());
		await page.context().close();
	});

	test('a customer sees the tools that are on, the catalogue tool first missing its catalogue, and asks for one', async () => {
		state().agent.catalogs.get('42').count = 0;
		for (const key of Object.keys(agent().number.tools.on)) agent().number.tools.on[key] = false;
		const page = await openCustomer('wa-1');
		await clientTab(page, 'tools');
		const tools = page.getByTestId('tool');
		await tools.first().waitFor({ timeout: TIMEOUT });
		assert.deepEqual(
			await tools.evaluateAll((els) => els.map((e) => [e.dataset.key, e.dataset.badge])),
			[['cerca_prodotti', 'needsCatalog']]
		);
		assert.equal(await page.getByRole('switch').count(), 0, 'customers get no switch');
		await page.getByTestId('needs-catalog').click();
		await page
			.locator(
				'[data-section="catalog"][aria-current="page"], [data-section="catalog"][data-active="true"]'
			)
			.or(page.getByText('Where your products come from'))
			.first()
			.waitFor({ timeout: TIMEOUT });

		await clientTab(page, 'tools');
		await page.getByRole('button', { name: 'Ask for a new tool' }).click();
		const dialog = page.getByTestId('tool-dialog');
		const send = dialog.getByRole('button', { name: 'Send' });
		assert.equal(await send.isDisabled(), true);
		await page.locator('#wa-tool-toolName').fill('  Ordini  ');
		await page.locator('#wa-tool-toolWhat').fill('Legge gli ordini');
		fail('POST', '/app/wa/42/wa-1/requests', 'server giù');
		await send.click();
		await toast(page, 'server giù');
		await page.getByRole('button', { name: 'Ask for a new tool' }).click();
		assert.equal(
			await page.locator('#wa-tool-toolName').inputValue(),
			'  Ordini  ',
			'typed values come back'
		);
		await dialog.getByRole('button', { name: 'Send' }).click();
		await toast(page, 'Request sent: you find it under “Requests”.');
		assert.deepEqual(lastBody('POST', '/app/wa/42/wa-1/requests'), {
			kind: 'tool',
			data: { toolName: 'Ordini', toolWhat: 'Legge gli ordini' }
		});
		await page.context().close();
	});
});

describe('test chat', () => {
	test('the draft answers; an error is shown and never sent again; a new test empties', async () => {
		const page = await openStaff();
		await staffTab(page, 'test');
		const chat = page.getByTestId('test-chat');
		await chat.waitFor({ timeout: TIMEOUT });
		await chat.getByLabel('Test the draft').check();
		assert.match(await chat.textContent(), /answers from the draft/);
		const box = chat.getByLabel('Write a message…');
		await box.fill('Avete un divano?');
		await box.press('Enter');
		const messages = chat.getByTestId('test-message');
		await until('the reply', async () => (await messages.count()) === 2);
		assert.match(await messages.nth(1).textContent(), /dalla bozza v3: <i>Avete un divano\?<\/i>/);
		assert.match(
			await messages.nth(1).getByTestId('tool-use').textContent(),
			/cerca_prodotti \{"q":"divano","html":"<b>x<\/b>"\}/
		);
		assert.equal(await chat.locator('i, b').count(), 0, 'replies are text');
		assert.equal(lastBody('POST', '/worker/test').draft, true);

		await box.fill('errore per favore');
		await chat.getByRole('button', { name: 'Send' }).click();
		await until('the error', async () => (await messages.count()) === 4);
		assert.equal(await messages.nth(3).getAttribute('data-error'), 'true');
		assert.match(await messages.nth(3).textContent(), /Il modello non ha risposto/);

		// Shift+Enter is a new line, not a send.
		await box.fill('riga');
		await box.press('Shift+Enter');
		assert.equal(await messages.count(), 4);
		await box.fill('ancora');
		await box.press('Enter');
		await until('the third reply', async () => (await messages.count()) === 6);
		const body = lastBody('POST', '/worker/test');
		assert.deepEqual(
			body.messages.map((m) => m.content),
			['Avete un divano?', body.messages[1].content, 'errore per favore', 'ancora']
		);
		assert.ok(!body.messages.some((m) => /non ha risposto/.test(m.content)));

		// A worker that cannot read the draft: the published version answers, marked.
		agent().extras.worker.draftSupported = false;
		await chat.getByRole('button', { name: 'New test' }).click();
		assert.equal(await messages.count(), 0);
		await box.fill('Ciao');
		await box.press('Enter');
		await chat.getByTestId('not-draft').waitFor({ timeout: TIMEOUT });
		await page.context().close();
	});

	test('without a worker only the note shows', async () => {
		agent().workerReady = false;
		const page = await openStaff();
		await staffTab(page, 'test');
		assert.match(
			await page.getByTestId('no-worker').textContent({ timeout: TIMEOUT }),
			/WA_WORKER_URL/
		);
		await page.context().close();
	});
});

describe('settings', () => {
	test('cards save on their own; a picked number changes nothing until Save; edits survive a reload', async () => {
		const page = await openStaff();
		await staffTab(page, 'settings');
		await page.getByTestId('number-card').waitFor({ timeout: TIMEOUT });

		// Behaviour: letters in a number field save 0; test numbers trimmed, empty lines dropped.
		await page.locator('#beh-maxTokens').fill('12abc');
		await page.locator('#beh-testNumbers').fill('  +39 111  \n\n+39 222\n   ');
		await page.locator('#beh-tools\\.slot_liberi').check();
		await page.getByTestId('behaviour-card').getByRole('button', { name: 'Save' }).click();
		await toast(page, 'Behaviour: saved.');
		const settings = agent().number.settings;
		assert.equal(settings.maxTokens, 0);
		assert.deepEqual(settings.testNumbers, ['+39 111', '+39 222']);
		assert.equal(settings.tools.slot_liberi, true);
		assert.deepEqual(settings.mcpTools, ['crm:cliente'], 'other settings kept');

		// A field the user edits stays across a reload that changes the server's values.
		await page.locator('#beh-model').fill('mio-modello');
		agent().number.settings.timezone = 'Europe/London';
		agent().number.settings.model = 'dal-server';
		await page
			.getByTestId('compliance-card')
			.locator('#set-notes')
			.fill('Controllato <b>tutto</b>');
		await page.getByTestId('compliance-card').getByRole('button', { name: 'Save' }).click();
		await toast(page, 'Compliance: saved.');
		assert.equal(agent().number.compliance.notes, 'Controllato <b>tutto</b>');
		await until(
			'the reload',
			async () => (await page.locator('#beh-timezone').inputValue()) === 'Europe/London'
		);
		assert.equal(await page.locator('#beh-model').inputValue(), 'mio-modello');

		// The search of reachable numbers fills the card; nothing is saved until Save.
		const patches = requests('PATCH', '/app/admin/wa/42/wa-1').length;
		await page.getByRole('button', { name: 'Find on Meta' }).click();
		const find = page.getByTestId('find-dialog');
		const second = find.getByTestId('find-number').nth(1);
		await second.waitFor({ timeout: TIMEOUT });
		assert.match(
			await find.getByTestId('find-waba').first().textContent(),
			/WABA 20406080 · Rossi S\.r\.l\./
		);
		await second.getByRole('button', { name: 'Use this' }).click();
		assert.equal(await page.locator('#set-phoneNumberId').inputValue(), '1098766');
		assert.equal(await page.locator('#set-displayName').inputValue(), '');
		assert.equal(requests('PATCH', '/app/admin/wa/42/wa-1').length, patches);
		assert.equal(agent().number.phoneNumberId, '1098765');
		await page.getByTestId('number-card').getByRole('button', { name: 'Save' }).click();
		await toast(page, 'Number on Meta: saved.');
		assert.equal(agent().number.phoneNumberId, '1098766');
		assert.equal(agent().number.onboarding.status, 'live');

		// Searching by a WABA id when the token sees nothing.
		agent().extras.meta.wabas = [];
		await page.getByRole('button', { name: 'Find on Meta' }).click();
		await find.getByTestId('find-empty').waitFor({ timeout: TIMEOUT });
		await find.locator('#find-waba').fill(' 5556667778 ');
		await find.getByRole('button', { name: 'Find on Meta' }).click();
		await find.getByText('+39 06 111').waitFor({ timeout: TIMEOUT });
		assert.equal(requests('GET', '/meta/numbers').at(-1).query, '?waba=5556667778');
		await page.keyboard.press('Escape');
		await page.context().close();
	});

	test('keys: blank keeps Save off, a refused key stays typed and never shows, a good one empties', async () => {
		const page = await openStaff();
		await staffTab(page, 'settings');
		const card = page.getByTestId('anthropic-card');
		const key = card.locator('#set-anthropicKey');
		await key.waitFor({ timeout: TIMEOUT });
		assert.equal(await key.getAttribute('type'), 'password');
		assert.equal(await key.getAttribute('autocomplete'), 'off');
		assert.match(await key.getAttribute('placeholder'), /x9Qa/);
		const save = card.getByRole('button', { name: 'Save' });
		await key.fill('   ');
		assert.equal(await save.isDisabled(), true);
		const bad = 'sk-bad-secret-value';
		state().failures.push({
			method: 'PUT',
			path: '/app/admin/wa/42/wa-1/anthropic',
			status: 400,
			body: { error: { message: `chiave ${bad} rifiutata` } },
			times: 1
		});
		await key.fill(`  ${bad}  `);
		await save.click();
		await toast(page, 'chiave ••• rifiutata');
		assert.equal(await key.inputValue(), `  ${bad}  `);
		assert.equal(lastBody('PUT', '/anthropic').key, bad, 'sent trimmed');
		const good = 'sk-ant-GOODKEY12345';
		await key.fill(` ${good} `);
		await save.click();
		await toast(page, 'Anthropic: saved.');
		await until('the key field emptied', async () => (await key.inputValue()) === '');
		assert.deepEqual(agent().number.anthropic, { hasKey: true, hint: '2345' });
		await card.getByRole('button', { name: 'Remove the key' }).click();
		await until('removed', () => agent().number.anthropic.hasKey === false);
		assert.equal(lastBody('PUT', '/anthropic').key, null);

		const booking = page.getByTestId('booking-card');
		assert.match(await booking.locator('h3').textContent(), /Cal\.com/);
		await booking.locator('#set-calUser').fill('rossi');
		await booking.locator('#set-calEvent').fill('sopralluogo');
		await booking.getByRole('button', { name: 'Save' }).click();
		await toast(page, 'Cal.com: saved.');
		assert.deepEqual(lastBody('PUT', '/calendar'), { user: 'rossi', event: 'sopralluogo' });
		await booking.locator('#set-calKey').fill(' cal-key-1 ');
		await booking.getByRole('button', { name: 'Save' }).click();
		await until('the key sent', () => requests('PUT', '/calendar').length === 2);
		assert.equal(lastBody('PUT', '/calendar').key, 'cal-key-1');
		await until('emptied', async () => (await booking.locator('#set-calKey').inputValue()) === '');
		const logs = (await native(page)).logs.join('\n');
		assert.ok(!logs.includes(good) && !logs.includes(bad) && !logs.includes('cal-key-1'));
		await page.context().close();
	});
});

describe('meta', () => {
	test('state, subscribe, profile, photo, a template with variables, delete, costs', async () => {
		agent().extras.meta.fail.waba = 'Meta: permesso negato';
		agent().extras.meta.number.health_status = { can_send_message: { status: 'LIMITED' } };
		const page = await openStaff();
		await staffTab(page, 'meta');
		const stateCard = page.getByTestId('meta-state');
		await stateCard.waitFor({ timeout: TIMEOUT });
		assert.match(await stateCard.textContent(), /{"status":"LIMITED"}/);
		assert.match(await page.getByTestId('waba-error').textContent(), /permesso negato/);
		const steps = await page.getByTestId('signup-steps').textContent();
		assert.match(steps, /Meta’s authorisation/);
		assert.match(steps, /History synchronisation — timeout di Meta/);
		assert.match(steps, /nuovo_passo/);
		await stateCard.getByRole('button', { name: 'Open WhatsApp Manager' }).click();
		await until('opened', async () => (await native(page)).opened.length === 1);
		const manager = new URL((await native(page)).opened[0]);
		assert.equal(manager.protocol, 'https:');
		assert.equal(manager.searchParams.get('waba_id'), '20406080');

		await stateCard.getByRole('button', { name: 'Connect incoming messages' }).click();
		await toast(page, 'Incoming messages connected');
		await until('subscribed', () => agent().extras.meta.subscribed === true);
		await until('badge', async () =>
			/Incoming messages connected/.test(await page.getByTestId('webhooks').textContent())
		);

		// Profile: the javascript: picture is not drawn; save sends the six members.
		const profile = page.getByTestId('profile-card');
		assert.equal(await profile.getByTestId('profile-picture').count(), 0);
		assert.equal(await profile.locator('#profile-about').inputValue(), 'Mobili su misura');
		await profile.locator('#profile-website2').fill('  https://shop.example.test ');
		await profile.locator('#profile-vertical').selectOption('HOTEL');
		await profile.getByRole('button', { name: 'Save' }).click();
		await toast(page, 'Profile saved.');
		assert.deepEqual(lastBody('PUT', '/meta/profile'), {
			about: 'Mobili su misura',
			description: 'Dal 1978',
			address: 'Via Roma 1, Milano',
			email: 'info@rossi.example.test',
			websites: ['https://rossi.example.test', 'https://shop.example.test'],
			vertical: 'HOTEL'
		});
		assert.equal(
			await profile.getByTestId('photo-input').getAttribute('accept'),
			'image/jpeg,image/png'
		);
		const png = Buffer.from(
			'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAHklEQVR4nGO4IycHRHILbICIAYUjZ3MHiP6DAQoHAAlCGRVcMMkNAAAAAElFTkSuQmCC',
			'base64'
		);
		await profile
			.getByTestId('photo-input')
			.setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png });
		await toast(page, 'Profile photo updated.');
		const photo = agent().extras.photos[0];
		assert.equal(photo.type, 'image/png');
		assert.deepEqual(Buffer.from(photo.bytes), png, 'the image goes as chosen');

		// Templates: as text, the NONE reason hidden, a rejected reason shown.
		const templates = page.getByTestId('templates-card');
		assert.equal(await templates.locator('b').count(), 0);
		assert.match(
			await templates.locator('[data-name="promemoria"]').textContent(),
			/<b>\{\{2\}\}<\/b>/
		);
		assert.equal(
			await templates.locator('[data-name="promemoria"]').getByTestId('rejected-reason').count(),
			0
		);
		assert.match(
			await templates.locator('[data-name="offerta"]').textContent(),
			/Rejected: INVALID_FORMAT/
		);
		await templates.getByRole('button', { name: 'New template' }).click();
		const dialog = page.getByTestId('template-dialog');
		await dialog.locator('#tpl-name').fill('conferma');
		await dialog.locator('#tpl-body').fill('Ciao {{2}}, {{1}} e ancora {{2}}');
		const labels = await dialog
			.getByTestId('tpl-example')
			.evaluateAll((els) => els.map((e) => e.textContent.trim()));
		assert.deepEqual(labels, ['Example for {{1}}', 'Example for {{2}}']);
		await dialog.locator('#tpl-example-1').fill('lunedì');
		await dialog.locator('#tpl-example-2').fill('Anna');
		await dialog.locator('#tpl-body').fill('Ciao {{1}}');
		await dialog.locator('#tpl-buttons').fill('Sì, ,No,');
		await dialog.getByRole('button', { name: 'Send to Meta' }).click();
		await toast(page, 'Template sent to Meta');
		const created = lastBody('POST', '/meta/templates');
		assert.deepEqual(created.examples, ['lunedì']);
		assert.deepEqual(created.buttons, ['Sì', 'No']);
		assert.equal(created.category, 'UTILITY');
		await templates.locator('[data-name="conferma"]').waitFor({ timeout: TIMEOUT });
		await templates
			.locator('[data-name="offerta"]')
			.getByRole('button', { name: 'Delete' })
			.click();
		await toast(page, 'Template deleted.');
		await until(
			'gone',
			async () => (await templates.locator('[data-name="offerta"]').count()) === 0
		);

		// Costs: two MARKETING entries are one row.
		const rows = await page
			.getByTestId('cost-row')
			.evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.trim())));
		assert.deepEqual(rows, [
			['Marketing', '150', '7.88'],
			['Utility', '40', '0.80']
		]);
		assert.match(await page.getByTestId('cost-total').textContent(), /8\.68/);
		await page.context().close();
	});

	test('a profile that cannot be read shows its error; the other cards render', async () => {
		agent().extras.meta.fail.profile = 'profilo non leggibile';
		agent().extras.meta.fail.pricing = 'costi non leggibili';
		const page = await openStaff();
		await staffTab(page, 'meta');
		await page.getByTestId('profile-error').waitFor({ timeout: TIMEOUT });
		assert.match(await page.getByTestId('costs-error').textContent(), /costi non leggibili/);
		assert.equal(await page.getByTestId('template').count(), 2);
		assert.match(await page.getByTestId('meta-state').textContent(), /Rossi Arredamenti/);
		await page.context().close();
	});
});

describe('telegram', () => {
	test('connect with a padded token, ask the team command twice, check', async () => {
		agent('tg-1').number.telegram = { username: null, teamLinked: false };
		agent('tg-1').number.anthropic = { hasKey: false, hint: '' };
		const page = await openStaff('telegram');
		await staffTab(page, 'telegram');
		await page.getByTestId('key-missing').waitFor({ timeout: TIMEOUT });
		const tokenBox = page.getByTestId('bot-token');
		assert.equal(await tokenBox.getAttribute('autocomplete'), 'off');
		const connect = page.getByRole('button', { name: 'Connect the bot' });
		await tokenBox.fill('    ');
		assert.equal(await connect.isDisabled(), true);
		assert.match(await page.getByTestId('team-card').textContent(), /Connect the bot first\./);

		await tokenBox.fill('12345:bad');
		await connect.click();
		await toast(page, 'Telegram non riconosce il token');
		assert.equal(await tokenBox.inputValue(), '12345:bad');
		const token = '123456789:AAHk_abcdefghijklmnopqrstu';
		await tokenBox.fill(`  ${token}  `);
		await connect.click();
		await toast(page, 'Bot connected.');
		assert.equal(lastBody('PUT', '/app/admin/wa/42/tg-1/telegram').token, token);
		await page.getByTestId('bot-username').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('bot-link').textContent(), 'https://t.me/rossi_team_bot');
		await page.getByRole('button', { name: 'Open in Telegram' }).click();
		await until('opened', async () =>
			(await native(page)).opened.includes('https://t.me/rossi_team_bot')
		);

		await page.getByRole('button', { name: 'Link the group' }).click();
		await page.getByTestId('team-command').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('team-command').textContent(), '/collega TEAM-1');
		assert.match(await page.getByTestId('team-steps').textContent(), /Add @rossi_team_bot/);
		await page.getByRole('button', { name: 'Link the group' }).click();
		await until(
			'the newest command',
			async () => (await page.getByTestId('team-command').textContent()) === '/collega TEAM-2'
		);
		await page.getByRole('button', { name: 'Copy the command' }).click();
		await until('copied', async () => (await native(page)).copied.includes('/collega TEAM-2'));
		await page.getByRole('button', { name: 'Check' }).click();
		await until('reloaded', () => requests('GET', '/app/admin/wa/42/tg-1').length >= 3);
		assert.ok(await page.getByTestId('team-steps').isVisible(), 'steps stay until linked');
		agent('tg-1').number.telegram.teamLinked = true;
		await page.getByRole('button', { name: 'Check' }).click();
		await page.getByTestId('team-linked').waitFor({ timeout: TIMEOUT });
		const logs = (await native(page)).logs.join('\n');
		assert.ok(!logs.includes(token), 'the token never reaches the console');
		await page.context().close();
	});
});

describe('people, approvals, expenses', () => {
	test('invite both roles, change a role (a refused one goes back), remove', async () => {
		agent('tg-1').number.settings.access = 'public';
		const page = await openStaff('telegram');
		await staffTab(page, 'people');
		await page.getByTestId('public-note').waitFor({ timeout: TIMEOUT });
		const members = page.getByTestId('member');
		await members.first().waitFor({ timeout: TIMEOUT });
		assert.match(await members.nth(1).textContent(), /<i>Sara<\/i> Galli/);
		const oldInvite = page.getByTestId('invite').first();
		assert.equal(await oldInvite.getByTestId('invite-link').count(), 0, 'an invite without a link');

		await page.getByRole('button', { name: 'Invite members' }).click();
		await toast(page, 'Invite created.');
		await page.getByRole('button', { name: 'Invite approvers' }).click();
		await until('two new invites', async () => (await page.getByTestId('invite').count()) === 3);
		assert.deepEqual(
			agent('tg-1').extras.invites.map((i) => i.role),
			['member', 'member', 'approver']
		);
		const link = await page.getByTestId('invite').nth(2).getByTestId('invite-link').textContent();
		assert.match(link, /^https:\/\/t\.me\/rossi_bot\?start=inv\d+$/);
		await page.getByTestId('invite').nth(2).getByRole('button', { name: 'Copy the link' }).click();
		await until('copied', async () => (await native(page)).copied.includes(link));
		await page
			.getByTestId('invite')
			.first()
			.getByRole('button', { name: 'Cancel the invite' })
			.click();
		await until('dropped', () => !agent('tg-1').extras.invites.some((i) => i.code === 'inv-old'));

		const sara = page.locator('[data-testid="member"][data-chat="1002"]');
		await sara.locator('select').selectOption('approver');
		await until('role changed', () => agent('tg-1').extras.members[1].role === 'approver');
		fail('PATCH', '/app/wa/42/tg-1/tg/members/1002', 'ruolo bloccato');
		await sara.locator('select').selectOption('member');
		await toast(page, 'ruolo bloccato');
		await until('back', async () => (await sara.locator('select').inputValue()) === 'approver');

		await sara.getByRole('button', { name: 'Remove' }).click();
		await toast(page, 'Person removed from the bot.');
		await until('removed', async () => (await page.getByTestId('member').count()) === 1);
		await page.context().close();
	});

	test('approvals: decide, a failed decision back among the pending', async () => {
		const page = await openCustomer('tg-1');
		await clientTab(page, 'approvals');
		const pending = page.getByTestId('pending');
		await pending.getByTestId('approval').first().waitFor({ timeout: TIMEOUT });
		const dinner = page.locator('[data-testid="approval"][data-id="ap1"]');
		assert.match(await dinner.textContent(), /Expense/);
		assert.match(await dinner.getByTestId('approval-facts').textContent(), /Sara Galli · €84\.50/);
		assert.match(await dinner.textContent(), /Ristorante <b>Da Gino<\/b>/);
		const holiday = page.locator('[data-testid="approval"][data-id="ap2"]');
		assert.equal(
			(await holiday.getByTestId('approval-facts').textContent()).trim(),
			'Luca Verdi · 2026-05-03'
		);
		const trip = page.locator('[data-testid="approval"][data-id="ap3"]');
		assert.match(await trip.textContent(), /trasferta/, 'an unknown kind shows raw');
		assert.match(await trip.textContent(), /by Marco Rossi/);

		fail('POST', '/app/wa/42/tg-1/tg/approvals/ap2', 'decisione non registrata');
		await holiday.getByRole('button', { name: 'Reject' }).click();
		await toast(page, 'decisione non registrata');
		await until(
			'back among the pending',
			async () => (await pending.locator('[data-id="ap2"]').count()) === 1
		);
		await dinner.getByRole('button', { name: 'Approve' }).click();
		await toast(page, 'Approved: the person hears it on Telegram.');
		await until(
			'decided',
			async () => (await page.getByTestId('decided').locator('[data-id="ap1"]').count()) === 1
		);
		assert.equal(agent('tg-1').extras.approvals[0].status, 'approved');
		assert.deepEqual(lastBody('POST', '/tg/approvals/ap1'), { decision: 'approved' });
		await page.context().close();
	});

	test('expenses: months, a receipt as an image, the export and "Show"', async () => {
		const page = await openCustomer('tg-1');
		await clientTab(page, 'expenses');
		const months = page.getByTestId('month');
		await months.first().waitFor({ timeout: TIMEOUT });
		assert.deepEqual(await months.evaluateAll((els) => els.map((e) => e.dataset.month)), [
			'2026-03',
			'2026-02'
		]);
		assert.match(await months.first().locator('h3').textContent(), /March 2026\s*€12\.34/);
		const noNote = months.first().getByTestId('claim').nth(1);
		assert.match(await noNote.textContent(), /—/);

		await page.getByRole('button', { name: 'Receipt' }).first().click();
		const img = page.getByTestId('receipt-dialog').getByTestId('receipt');
		await img.waitFor({ timeout: TIMEOUT });
		assert.match(await img.getAttribute('src'), /^blob:/);
		assert.equal(await img.evaluate((i) => i.tagName), 'IMG');
		await until('decoded', () => img.evaluate((i) => i.complete && i.naturalWidth === 4));
		assert.equal(
			await page.getByTestId('receipt-dialog').locator('iframe, object, embed').count(),
			0
		);
		const first = await img.getAttribute('src');
		await page.keyboard.press('Escape');
		await page.getByRole('button', { name: 'Receipt' }).first().click();
		await until('a new address', async () => (await img.getAttribute('src')) !== first);
		const released = await page.evaluate(
			(url) =>
				fetch(url).then(
					() => false,
					() => true
				),
			first
		);
		assert.ok(released, 'the previous address is released');
		await page.keyboard.press('Escape');

		await page.getByRole('button', { name: 'Export the sheet' }).click();
		await toast(page, 'Saved to your Downloads folder.');
		const saved = (await native(page)).saved[0];
		assert.equal(saved.name, 'expense-claims.csv');
		const calls = await page.evaluate(() =>
			window.__QUILO_FAKE__.calls
				.filter((c) => c.cmd === 'save_download')
				.map((c) => c.headers['x-file-name'])
		);
		assert.deepEqual(calls, ['expense-claims.csv']);
		const text = Buffer.from(saved.bytes).toString('utf8');
		assert.equal(
			text,
			'\uFEFF"Date";"Person";"Supplier";"Category";"Amount";"Note"\n' +
				`"2026-03-02";"Sara Galli";"Bar ""Roma""";"pasti";"12,34";"'=SUM(A1)"\n` +
				'"2026-02-14";"Luca Verdi";"Autostrade";"pedaggi";"5,60";"A1; uscita Milano\nritorno"\n' +
				'"2026-03-20";"Marco Rossi";"";"";"";"-12,50"\n'
		);
		await page.locator('[data-sonner-toast]').getByRole('button', { name: 'Show' }).click();
		await until('revealed', async () => (await native(page)).revealed.length === 1);
		assert.equal((await native(page)).revealed[0], '/home/user/Downloads/expense-claims.csv');
		await page.context().close();
	});

	test('the export in Italian is named and headed in Italian, percent-encoded', async () => {
		const page = await openPage(world, {
			files: await world.sessionFiles('anna@rossi.test'),
			locale: 'it'
		});
		await page.addInitScript(nativeFakes);
		await page.goto(`${world.origin}/app`);
		await page.locator('[data-module="tg-1"]').click({ timeout: TIMEOUT });
		await clientTab(page, 'expenses');
		await page.getByRole('button', { name: 'Esporta il foglio' }).click();
		await toast(page, 'Salvato nella cartella Download.');
		const saved = (await native(page)).saved[0];
		assert.equal(saved.name, 'note-spese.csv');
		assert.match(Buffer.from(saved.bytes).toString('utf8'), /^\uFEFF"Data";"Persona";"Fornitore"/);
		assert.match(await page.getByTestId('month').first().locator('h3').textContent(), /marzo 2026/);
		await page.context().close();
	});
});
