// The team console in Chromium against the stand-in servers: access, the
// overview, companies and their sections with failures and rollback, tabs and
// positions across reloads, activations and block settings, Telegram linking,
// view as client and refresh by key.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { API, control, openPage, pressButton, sessionFiles, startWorld } from './lib/harness.mjs';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => control('reset'));

const consoleControl = (path, body) =>
	fetch(`${API}/__console/${path}`, { method: 'POST', body: JSON.stringify(body ?? {}) });
const requests = async (method, path) =>
	(await (await control('requests', undefined, 'GET')).json()).filter(
		(r) => r.method === method && (typeof path === 'string' ? r.path === path : path.test(r.path))
	);
const seed = async () => (await control('seed', undefined, 'GET')).json();

/** A staff member's page on "/admin" (English texts), with the opener recorded. */
async function staffPage(extra = {}) {
	const files = await sessionFiles(extra.email ?? 'team@quilo.test');
	const page = await openPage(world, { files, locale: 'en', ...extra });
	await page.addInitScript(() => {
		window.__OPENED__ = [];
		window.__QUILO_FAKE__.handle('plugin:opener|open_url', (a) => {
			window.__OPENED__.push(a.url);
			return null;
		});
	});
	await page.goto(`${world.origin}/admin${extra.query ?? ''}`);
	return page;
}

/** The smallest real picture: one transparent pixel. */
const ONE_PIXEL_PNG = Buffer.from(
	'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
	'base64'
);

async function until(what, check, timeout = 15_000) {
	const end = Date.now() + timeout;
	for (;;) {
		if (await check()) return;
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text }).first();

describe('access', () => {
	test('a customer sees the no-access screen and its way back to the app', async () => {
		const page = await staffPage({ email: 'anna@rossi.test' });
		const screen = page.getByTestId('no-access');
		await screen.waitFor({ timeout: 15_000 });
		assert.match(await screen.innerText(), /This section is for the Quilo team only\./);
		await screen.getByRole('button', { name: 'Client view' }).click();
		await page.waitForURL((u) => u.pathname === '/app');
		await page.context().close();
	});
});

describe('overview', () => {
	test('figures, search by contact e-mail, no match, Escape', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		const figure = async (id) =>
			page.locator(`[data-figure="${id}"] [data-testid="figure-value"]`).innerText();
		// Rossi: site_builder active, archivio trial, site_feedback active; Bianchi: paused; Verdi: off.
		assert.equal(await figure('active'), '3');
		assert.equal(await figure('trial'), '1');
		assert.equal(await figure('no-contacts'), '1');
		const search = page.getByTestId('company-search');
		await search.fill('  LUCA@verdi ');
		await page.getByTestId('match-count').filter({ hasText: '1 / 3' }).waitFor();
		assert.deepEqual(
			await page
				.locator('[data-company-card]')
				.evaluateAll((els) => els.map((e) => e.dataset.companyCard)),
			['320']
		);
		await search.fill('nothing like this');
		await page.getByTestId('no-match').waitFor();
		await search.press('Escape');
		await page.locator('[data-company-card]').nth(2).waitFor();
		await page.context().close();
	});

	test('Ctrl+K focuses and selects the search field', async () => {
		const page = await staffPage();
		const search = page.getByTestId('company-search');
		await search.waitFor({ timeout: 15_000 });
		await search.fill('ross');
		// Away from the field, on nothing that acts (the middle of the page may be a waiting row).
		await page.getByRole('heading', { name: 'Companies' }).click();
		await page.keyboard.press('Control+k');
		assert.equal(await search.evaluate((el) => document.activeElement === el), true);
		assert.equal(await search.evaluate((el) => el.selectionEnd - el.selectionStart), 4);
		await page.context().close();
	});
});

const openCompany = async (page, id) => {
	// The waiting list above the cards is fetched each time the overview opens
	// and pushes them down when it comes (the seed always has waiting rows); the
	// card is pressed from the keyboard once it is there.
	await page.getByTestId('waiting').waitFor();
	await pressButton(page.locator(`[data-company-card="${id}"]`));
	await page.getByTestId('company-header').waitFor();
	// A company opens where it was left, or in its first activation: go to its settings.
	if (await page.getByTestId('back-to-company').isVisible())
		await page.getByTestId('back-to-company').click();
};
const choose = (page, section) => page.locator(`[data-section="${section}"]`).first().click();

describe('companies, activations, tabs and positions', () => {
	test('open a company, an activation and back; tabs and positions survive a reload', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '42');
		// Rossi opens in its first activation that is not off, in catalogue order: the site builder.
		assert.equal(await page.getByTestId('page-title').innerText(), 'Website');
		await page.locator('[data-module-item="site_feedback"]').click();
		await page
			.getByTestId('coming-soon')
			.or(page.locator('[data-testid="company-header"]'))
			.first()
			.waitFor();
		await page.getByTestId('back-to-company').click();
		await choose(page, 'contacts');
		assert.equal(await page.getByTestId('page-title').innerText(), 'Contacts');
		await page.getByTestId('back-to-all').click();
		await openCompany(page, '310');
		assert.equal(await page.locator('[data-company-tab]').count(), 2);
		// Ctrl+1 picks the first tab, which remembers its section.
		await page.keyboard.press('Control+1');
		await page.locator('[data-section="contacts"][class*="primary"]').waitFor();
		await page.reload();
		await page.locator('[data-company-tab]').nth(1).waitFor({ timeout: 15_000 });
		assert.deepEqual(
			await page
				.locator('[data-company-tab]')
				.evaluateAll((els) => els.map((e) => e.dataset.companyTab)),
			['42', '310']
		);
		await page.locator('[data-company-tab="42"]').click();
		assert.equal(await page.getByTestId('page-title').innerText(), 'Contacts');
		// Ctrl+Tab goes on to the next tab; closing the selected tab picks its neighbour.
		await page.keyboard.press('Control+Tab');
		await page.locator('[data-company-tab="310"][aria-selected="true"]').waitFor();
		await page.getByRole('button', { name: 'Close Bianchi Studio' }).click();
		await page.locator('[data-company-tab="42"][aria-selected="true"]').waitFor();
		assert.equal(await page.evaluate(() => localStorage.getItem('quilo-admin-tabs')), '["42"]');
		await page.context().close();
	});

	test('a "company" parameter opens that company and leaves the address plain', async () => {
		const page = await staffPage({ query: '?company=320' });
		await page.getByTestId('company-header').waitFor({ timeout: 15_000 });
		await page.locator('[data-company-tab="320"][aria-selected="true"]').waitFor();
		await page.waitForURL((u) => u.pathname === '/admin' && u.search === '');
		const other = await staffPage({ query: '?company=nope' });
		await other.getByTestId('overview').waitFor({ timeout: 15_000 });
		await other.waitForURL((u) => u.pathname === '/admin' && u.search === '');
		await page.context().close();
		await other.context().close();
	});

	test('view as client carries the company and the open activation', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '42');
		await page.locator('[data-module-item="site_feedback"]').click();
		await page.getByTestId('back-to-company').waitFor();
		await page.getByTestId('view-as').click();
		await page.waitForURL((u) => u.pathname === '/app');
		assert.equal(new URL(page.url()).search, '?as=42&module=sf-1');
		await page.context().close();
	});
});

describe('new company', () => {
	test('created, selected and listed; a failed creation reopens the dialog with the name', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await control('fail', {
			method: 'POST',
			path: '/app/admin/companies',
			status: 500,
			body: { error: { message: 'creazione rifiutata' } },
			times: 1
		});
		await page.getByTestId('overview-new-company').click();
		await page.getByTestId('new-company-name').fill('  Nuova Srl ');
		await page.keyboard.press('Enter');
		await toast(page, 'creazione rifiutata').waitFor();
		assert.equal(await page.getByTestId('new-company-name').inputValue(), 'Nuova Srl');
		await page.keyboard.press('Enter');
		await page.getByTestId('company-page').waitFor();
		assert.equal(await page.getByTestId('page-title').innerText(), 'Company details');
		assert.equal(await page.getByTestId('company-name').inputValue(), 'Nuova Srl');
		const created = (await requests('POST', '/app/admin/companies')).map(
			(r) => JSON.parse(r.body).name
		);
		assert.deepEqual(created, ['Nuova Srl', 'Nuova Srl']);
		await page.context().close();
	});
});

describe('company sections', () => {
	test('details: a refused save rolls back and keeps the typed name; a server change merges while typing', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '310');
		await choose(page, 'identity');
		await control('fail', {
			method: 'PATCH',
			path: '/app/admin/companies/310',
			status: 422,
			body: { error: { message: 'nome già usato' } },
			times: 1
		});
		await page.getByTestId('company-name').fill('Bianchi Nuovo');
		await page.getByTestId('save-name').click();
		await toast(page, 'nome già usato').waitFor();
		assert.match(
			await page.locator('[data-company-tab="310"]').getAttribute('title'),
			/^Bianchi Studio · /
		);
		assert.equal(await page.getByTestId('company-name').inputValue(), 'Bianchi Nuovo');
		// Someone else changes the colour; a refresh by key brings it while the name stays typed.
		await consoleControl('company', {
			id: '310',
			patch: { color: '#aa0000', name: 'Bianchi Studio SRL' }
		});
		await page.getByTestId('company-name').fill('Bianchi Mio');
		await page.keyboard.press('Control+r');
		await page.locator('[data-company-tab="310"][title^="Bianchi Studio SRL"]').waitFor();
		assert.equal(await page.getByTestId('company-name').inputValue(), 'Bianchi Mio');
		await choose(page, 'branding');
		assert.equal(await page.getByTestId('color-text').inputValue(), '#aa0000');
		await page.context().close();
	});

	test('branding: an upper-case colour is saved in lower case; a too light one shows the darker shade', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '310');
		await choose(page, 'branding');
		await page.getByTestId('color-text').fill('#FFFF00');
		await page.getByTestId('color-adjusted').waitFor();
		await page.getByTestId('color-text').fill('#ABC');
		await page.getByTestId('color-text').fill('#1A2B3C');
		await page.getByTestId('save-color').click();
		await toast(page, 'Saved.').waitFor();
		const patch = (await requests('PATCH', '/app/admin/companies/310')).map((r) =>
			JSON.parse(r.body)
		);
		assert.deepEqual(patch, [{ color: '#1a2b3c', colorSecondary: null }]);
		// A logo goes up with its name and comes back from the server.
		await page
			.getByTestId('logo-file')
			.setInputFiles({ name: 'logo "x".png', mimeType: 'image/png', buffer: ONE_PIXEL_PNG });
		await page.locator('[data-testid="logo-box"] img[src*="/console-logos/"]').waitFor();
		const upload = (await requests('PUT', '/app/admin/companies/310/logo'))[0];
		assert.equal(new URLSearchParams(upload.query).get('filename'), 'logo "x".png');
		// A logo that does not load shows the company's letter, not a broken picture.
		await page
			.getByTestId('logo-file')
			.setInputFiles({ name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('png') });
		await until(
			'the replaced logo stored',
			async () => (await requests('PUT', '/app/admin/companies/310/logo')).length === 2
		);
		// The letter shows twice: first for the local copy shown while it uploads, then
		// for the stored logo's address once the companies come back and it fails too.
		// In between the box tries that address, so only the end is checked.
		const letter = page.locator('[data-testid="logo-box"] [data-company-avatar="letter"]');
		const logoPaths = async () =>
			new Set((await requests('GET', /^\/console-logos\//)).map((r) => r.path)).size;
		await until(
			'the stored broken logo tried, then the letter in its place',
			async () =>
				(await logoPaths()) === 2 &&
				(await letter.isVisible()) &&
				(await page.locator('[data-testid="logo-box"] img').count()) === 0
		);
		assert.equal(await letter.innerText(), 'B');
		await page.context().close();
	});

	test('branding: a colour typed key by key stays in the field and can be saved', async () => {
		await consoleControl('company', { id: '310', patch: { color: '#aa0000' } });
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '310');
		await choose(page, 'branding');
		const field = page.getByTestId('color-text');
		assert.equal(await field.inputValue(), '#aa0000');
		await field.selectText();
		await field.press('Backspace');
		// Every key on its own, as a person types: the text in between is no colour yet.
		let typed = '';
		for (const key of '#A0B1C2') {
			await field.pressSequentially(key);
			typed += key;
			assert.equal(await field.inputValue(), typed, `the field after "${typed}"`);
		}
		await page.getByTestId('save-color').click();
		await toast(page, 'Saved.').waitFor();
		const patch = (await requests('PATCH', '/app/admin/companies/310')).map((r) =>
			JSON.parse(r.body)
		);
		assert.deepEqual(patch, [{ color: '#a0b1c2', colorSecondary: null }]);
		await page.context().close();
	});

	test('contacts: added trimmed in lower case with a welcome; a refused one comes back to the field', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '310');
		await choose(page, 'contacts');
		await page.getByTestId('no-contacts').waitFor();
		await page.getByTestId('contact-email').fill('  Mario@Bianchi.TEST ');
		await page.getByTestId('contact-welcome').check();
		await page.getByTestId('contact-add').click();
		await toast(page, 'Welcome email sent to mario@bianchi.test.').waitFor();
		await page
			.locator('[data-contact="mario@bianchi.test"] [data-testid="contact-remove"]')
			.waitFor();
		await page.getByTestId('contact-email').fill('mario@bianchi.test');
		await page.getByTestId('contact-add').click();
		await toast(page, 'contatto già presente').waitFor();
		assert.equal(await page.getByTestId('contact-email').inputValue(), 'mario@bianchi.test');
		assert.equal(await page.locator('[data-contact]').count(), 1);
		// A member sees only the activations ticked; the company has none live.
		// The app's own select: its trigger opens a list of options.
		await page.getByTestId('contact-role').click();
		await page.locator('[role="option"][data-value="member"]').click();
		await page
			.getByTestId('member-modules')
			.filter({ hasText: 'The company has no active modules.' })
			.waitFor();
		await page.context().close();
	});

	test('notifications: the test sends the unsaved address; a failed save rolls back and keeps it; blanks save null', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '310');
		await choose(page, 'notifications');
		const field = page.getByTestId('webhook');
		await field.fill('https://hooks.slack.test/services/T1');
		await page.getByTestId('webhook-test').click();
		await toast(page, 'Test message sent: check the channel.').waitFor();
		const sent = (await requests('POST', '/app/admin/companies/310/webhook-test')).map((r) =>
			JSON.parse(r.body)
		);
		assert.deepEqual(sent, [
			{ url: 'https://hooks.slack.test/services/T1', company: 'Bianchi Studio' }
		]);
		await control('fail', {
			method: 'PATCH',
			path: '/app/admin/companies/310',
			status: 503,
			body: { error: { message: 'riprova' } },
			times: 1
		});
		await page.getByTestId('webhook-save').click();
		await toast(page, 'riprova').waitFor();
		assert.equal(await field.inputValue(), 'https://hooks.slack.test/services/T1');
		assert.equal(
			await page.locator('[data-section="notifications"] [aria-label="No webhook set"]').count(),
			0
		);
		await field.fill('   ');
		await page.getByTestId('webhook-save').click();
		await toast(page, 'Saved.').waitFor();
		const patches = (await requests('PATCH', '/app/admin/companies/310')).map((r) =>
			JSON.parse(r.body)
		);
		assert.deepEqual(patches, [
			{ webhook: 'https://hooks.slack.test/services/T1' },
			{ webhook: null }
		]);
		await page.locator('[data-section="notifications"] [aria-label="No webhook set"]').waitFor();
		await page.context().close();
	});

	test('Telegram: linking opens the bot and waits until the staff member presses Start', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '42');
		await choose(page, 'notifications');
		await page.getByTestId('telegram-link').click();
		const code = await page.getByTestId('telegram-code').innerText();
		assert.match(code, /^Message: \/start L\d+$/);
		const opened = await page.evaluate(() => window.__OPENED__);
		assert.match(opened[0], /^https:\/\/t\.me\/quilo_team_bot\?start=L\d+$/);
		await consoleControl('telegram-linked', { email: 'team@quilo.test' });
		await toast(page, 'Telegram linked: notifications will arrive there.').waitFor({
			timeout: 10_000
		});
		await page.getByTestId('telegram-unlink').waitFor();
		await page.getByTestId('telegram-to').selectOption({ label: 'Marta Team' });
		await toast(page, 'Saved.').waitFor();
		const patch = (await requests('PATCH', '/app/admin/companies/42')).map((r) =>
			JSON.parse(r.body)
		);
		assert.deepEqual(patch, [{ notifyAdmins: 'cust-team@quilo.test' }]);
		await page.context().close();
	});

	test('image settings: out-of-range numbers cannot be saved; a save reaches the customer API', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '310');
		await choose(page, 'identity');
		await page.getByTestId('images-enabled').check();
		await page.getByTestId('images-max-side').fill('100');
		assert.equal(await page.getByTestId('images-save').isDisabled(), true);
		await page.getByTestId('images-max-side').fill('8000');
		await page.getByTestId('images-quality').fill('39');
		assert.equal(await page.getByTestId('images-save').isDisabled(), true);
		await page.getByTestId('images-quality').fill('90');
		await page.getByTestId('images-save').click();
		await toast(page, 'Saved.').waitFor();
		const put = (await requests('PUT', '/app/companies/310/image-settings')).map((r) =>
			JSON.parse(r.body)
		);
		assert.deepEqual(put, [{ enabled: true, maxSide: 8000, quality: 90 }]);
		await page.context().close();
	});
});

describe('activations', () => {
	test('create with block settings, edit, refused save keeps the card, remove; view as client sees it', async () => {
		const page = await staffPage();
		await page.getByTestId('overview').waitFor({ timeout: 15_000 });
		await openCompany(page, '310');
		await page.locator('[data-module-item="site_feedback"]').click();
		const card = page.locator('[data-testid="activation-card"][data-activation="new"]');
		await card.locator('[data-status="trial"]').click();
		await card.getByTestId('activation-label').fill('Sito principale');
		await card.getByTestId('activation-notes').fill('Prezzo concordato');
		// Six options give a drop-down, five give chips; the form block gets a question.
		await card.locator('[data-field="plan"] [role="radio"]').nth(1).click();
		await card.getByTestId('field-select').selectOption('o6');
		await card.locator('[data-block-setting="survey"] [data-testid="block-enabled"]').click();
		await card.getByTestId('add-question').click();
		await card
			.locator('[data-block-setting="survey"] input[placeholder="The question"]')
			.fill('Chi siete?');
		await control('fail', {
			method: 'POST',
			path: '/app/admin/companies/310/modules',
			status: 500,
			body: { error: { message: 'non salvato' } },
			times: 1
		});
		await card.getByTestId('save-activation').click();
		await toast(page, 'non salvato').waitFor();
		// The card comes back with everything typed.
		assert.equal(await card.getByTestId('activation-label').inputValue(), 'Sito principale');
		assert.equal(await card.getByTestId('activation-notes').inputValue(), 'Prezzo concordato');
		await card.getByTestId('save-activation').click();
		await toast(page, 'Saved.').waitFor();
		const body = JSON.parse(
			(await requests('POST', '/app/admin/companies/310/modules')).at(-1).body
		);
		assert.equal(body.module, 'site_feedback');
		assert.equal(body.status, 'trial');
		assert.match(body.startsAt, /^\d{4}-\d{2}-\d{2}$/);
		assert.deepEqual(body.config.blocks.info.values, { plan: 'o2', region: 'o6' });
		assert.equal(body.config.blocks.survey.questions[0].label, 'Chi siete?');
		assert.equal(body.config.blocks.survey.enabled, true);
		assert.deepEqual(Object.keys(body.config.blocks), ['info', 'files', 'survey']);
		const saved = page
			.locator('[data-testid="activation-card"]:not([data-activation="new"])')
			.first();
		await saved.getByTestId('open-activation').waitFor();
		// The customer list answers from the same record.
		const session = await (
			await fetch(`${API}/__test/session`, {
				method: 'POST',
				body: JSON.stringify({ email: 'team@quilo.test' })
			})
		).json();
		const listed = await (
			await fetch(`${API}/app/modules`, {
				headers: { Authorization: `Bearer ${session.access_token}`, 'x-quilo-as-client': '310' }
			})
		).json();
		const entry = listed.companies[0].modules.find((m) => m.id === 'site_feedback');
		assert.equal(entry.label, 'Sito principale');
		assert.equal(entry.notes, undefined);
		// Edit: paused; then remove through the dialog.
		await saved.locator('[data-status="paused"]').click();
		await saved.getByTestId('save-activation').click();
		await toast(page, 'Saved.').nth(0).waitFor();
		await saved.getByTestId('remove-activation').waitFor();
		await saved.getByTestId('remove-activation').click();
		await page.getByTestId('confirm-remove').click();
		await page.locator('[data-testid="activation-card"][data-activation="new"]').waitFor();
		// The removal is asked for after the dialog closes: wait for it, then check it came once.
		const removals = () => requests('DELETE', /\/app\/admin\/companies\/310\/modules\//);
		for (const end = Date.now() + 15_000; (await removals()).length === 0 && Date.now() < end;)
			await new Promise((r) => setTimeout(r, 50));
		assert.equal((await removals()).length, 1);
		await page.context().close();
	});
});

describe('command palette', () => {
	test('Ctrl+K inside the search field opens the palette; a company item picks it', async () => {
		const page = await staffPage();
		const search = page.getByTestId('company-search');
		await search.waitFor({ timeout: 15_000 });
		await search.focus();
		await page.keyboard.press('Control+k');
		const palette = page.getByTestId('palette');
		await palette.waitFor();
		await page.keyboard.type('Verdi');
		await palette.locator('[data-palette-item="company:320"]').click();
		await page.locator('[data-company-tab="320"][aria-selected="true"]').waitFor();
		await page.context().close();
	});
});
