// The customer app in Chromium against the stand-in: landing with the
// company's colours, company switch, the staff's view as a client, account
// failures, requests with attachments, profile, language, palette, to-do,
// tutorials and the brand export.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { openPage, startWorld } from './lib/harness.mjs';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => world.standIn.state.reset());

const TIMEOUT = 15_000;
const state = () => world.standIn.state;
const rossi = () => state().seed.companies[0];

/** Records what the page hands to the native core's downloads, photos and opener. */
function nativeFakes() {
	const fake = window.__QUILO_FAKE__;
	const saved = [];
	window.__NATIVE__ = { saved, revealed: [], optimized: [] };
	fake.handle('save_download', (_args, request) => {
		const name = decodeURIComponent(request.headers.get('x-file-name') ?? '');
		const taken = saved.filter(
			(s) => s.name === name || s.name.startsWith(`${name.replace(/\.md$/, '')} (`)
		);
		const path = taken.length
			? `/home/test/Downloads/${name.replace(/(\.[^.]+)$/, ` (${taken.length})$1`)}`
			: `/home/test/Downloads/${name}`;
		saved.push({ name, path, text: new TextDecoder().decode(request.bytes) });
		return path;
	});
	fake.handle('plugin:opener|reveal_item_in_dir', (args) => {
		window.__NATIVE__.revealed.push(args.path);
		return null;
	});
	fake.handle('plugin:opener|open_url', (args) => {
		window.__NATIVE__.opened = args.url;
		return null;
	});
	fake.handle('optimize_image', (_args, request) => {
		window.__NATIVE__.optimized.push({
			maxSide: request.headers.get('x-max-side'),
			quality: request.headers.get('x-quality')
		});
		throw 'formato dell’immagine non riconosciuto';
	});
	fake.handle('plugin:notification|is_permission_granted', () => false);
	fake.handle('plugin:notification|request_permission', () => 'denied');
	fake.handle('plugin:window|is_fullscreen', () => false);
	fake.handle('plugin:window|set_fullscreen', () => null);
	fake.handle('plugin:app|version', () => '0.0.53');
}

async function customer(setup = {}, email = 'anna@rossi.test') {
	const page = await openPage(world, {
		files: await world.sessionFiles(email),
		locale: 'en',
		...setup
	});
	await page.addInitScript(nativeFakes);
	return page;
}

const requests = (path, method) =>
	state().requests.filter((r) => r.path === path && (!method || r.method === method));

async function until(what, check) {
	const end = Date.now() + TIMEOUT;
	for (;;) {
		const value = await check();
		if (value) return value;
		if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
		await new Promise((r) => setTimeout(r, 50));
	}
}

describe('landing', () => {
	test('a customer lands with the company colours, the sidebar and the home screen', async () => {
		rossi().color = '#ffff00';
		rossi().modules = [
			{ id: 'progetto', instance: 'pr-1', status: 'active', label: '' },
			{ id: 'brand', instance: 'br-1', status: 'trial', endsAt: '2026-12-31', label: 'Identità' }
		];
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.getByTestId('greeting').waitFor({ timeout: TIMEOUT });
		assert.match(
			await page.getByTestId('greeting').innerText(),
			/^Good (morning|afternoon|evening), Anna!$/
		);
		const primary = await page.evaluate(() =>
			document.documentElement.style.getPropertyValue('--primary')
		);
		assert.notEqual(primary, '#ffff00');
		assert.match(primary, /^#([0-9a-f]{2})\1[0-9a-f]{2}$/, 'yellow darkened on both red and green');
		const nav = page.getByTestId('module-nav');
		await nav.locator('[data-module="pr-1"]').waitFor({ timeout: TIMEOUT });
		assert.equal(await nav.locator('[data-module="br-1"]').innerText(), 'Identità\nTrial');
		// The logo address does not load here: the letter tile takes its place.
		assert.equal(await page.getByTestId('company-heading').innerText(), 'R\nRossi Arredamenti');
		// The keyboard's focus ring is drawn in the company's colour.
		await page.keyboard.press('Tab');
		const ring = await page.evaluate(async () => {
			const probe = document.createElement('span');
			probe.style.color = 'var(--primary)';
			document.body.append(probe);
			const expected = getComputedStyle(probe).color;
			probe.remove();
			const focused = document.querySelector(':focus-visible');
			// Rows fade their colours in: read the ring once that is over.
			await Promise.all((focused?.getAnimations() ?? []).map((a) => a.finished));
			return {
				expected,
				outline: focused ? getComputedStyle(focused).outlineColor : null,
				what: focused ? `${focused.tagName} ${focused.className}` : null
			};
		});
		assert.equal(
			ring.outline,
			ring.expected,
			`the focus ring of ${ring.what} takes the company colour`
		);
		if (process.env.QUILO_SHOT) await page.screenshot({ path: process.env.QUILO_SHOT });
		await page.context().close();
	});
});

describe('screens fetched when opened', () => {
	test('a module whose screen cannot be fetched shows the failure and "Try again" loads it', async () => {
		rossi().modules = [{ id: 'progetto', instance: 'pr-1', status: 'active', label: '' }];
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.getByTestId('greeting').waitFor({ timeout: TIMEOUT });
		// From here on every script the page asks for fails, as when the app was
		// replaced under an open window.
		const refused = [];
		await page.route('**/_app/immutable/**', (route) => {
			refused.push(route.request().url());
			return route.abort('failed');
		});
		await page.getByTestId('module-nav').locator('[data-module="pr-1"]').click();
		const failed = page.getByTestId('screen-failed');
		await failed.waitFor({ timeout: TIMEOUT });
		assert.match(await failed.innerText(), /Something didn't work\. Try again shortly\./);
		assert.ok(
			refused.some((url) => url.endsWith('.js')),
			'a script chunk was asked for'
		);
		assert.equal(await page.getByTestId('module-screen').count(), 0);
		await page.unroute('**/_app/immutable/**');
		await failed.getByRole('button', { name: 'Try again' }).click();
		await page.getByTestId('module-screen').waitFor({ timeout: TIMEOUT });
		assert.equal(await failed.count(), 0);
		await page.context().close();
	});
});

describe('companies and roles', () => {
	const bianchi = {
		id: 'gid://shopify/Company/4477',
		name: 'Bianchi Vini',
		logo: null,
		color: '#2e7d32',
		colorSecondary: null,
		modules: [{ id: 'bandi', instance: 'ba-1', status: 'active', label: '' }]
	};

	test('the company switcher remembers the choice for the next start', async () => {
		state().seed.companies.push(bianchi);
		state().person('anna@rossi.test').companies.push(bianchi.id);
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		// Companies are sorted by name: Bianchi comes first and is selected at start.
		await page.locator('[data-module="ba-1"]').waitFor({ timeout: TIMEOUT });
		await page.locator('[data-company-tab="gid://shopify/Company/42"]').click();
		await page.locator('[data-nav="home"]').waitFor({ timeout: TIMEOUT });
		const stored = await until('the stored choice', () =>
			page.evaluate(() => {
				const text = window.__TEST__.files.get('stores/account.json');
				return text && JSON.parse(text).company
					? {
							files: Object.fromEntries(window.__TEST__.files),
							secret: window.__TEST__.state.secret
						}
					: null;
			})
		);
		assert.equal(
			JSON.parse(stored.files['stores/account.json']).company,
			'gid://shopify/Company/42'
		);
		await page.context().close();

		// The next start: the same stored files and keychain entry.
		const again = await openPage(world, { ...stored, locale: 'en' });
		await again.goto(`${world.origin}/app`);
		await again.locator('[data-company-tab][aria-selected="true"]').waitFor({ timeout: TIMEOUT });
		assert.equal(
			await again.locator('[data-company-tab][aria-selected="true"]').getAttribute('title'),
			'Rossi Arredamenti'
		);
		await again.context().close();
	});

	test('a staff member views one client with its module open, then goes back to admin', async () => {
		rossi().modules = [{ id: 'progetto', instance: 'pr-1', status: 'active', label: 'Sito nuovo' }];
		const page = await customer({}, 'team@quilo.test');
		await page.goto(`${world.origin}/app?as=42&module=pr-1`);
		const banner = page.getByTestId('acting-banner');
		await banner.waitFor({ timeout: TIMEOUT });
		assert.match(await banner.innerText(), /contact of Rossi Arredamenti: look only/);
		// The module's first section is selected; the breadcrumb names the module.
		assert.match(await page.getByTestId('module-header').locator('nav').innerText(), /Sito nuovo/);
		assert.equal(
			await page.getByTestId('write-about').count(),
			0,
			'no "Write to Quilo" while acting'
		);
		const modules = requests('/app/modules').at(-1);
		assert.equal(modules.headers['x-quilo-as-client'], '42');
		assert.equal(requests('/app/me').length, 0, 'no staff check with "as"');
		await banner.getByRole('button', { name: 'Back to admin' }).click();
		await page.waitForURL((url) => url.pathname === '/admin' && url.search === '?company=42', {
			timeout: TIMEOUT
		});
		await page.context().close();
	});

	test('"as" with a module the company lacks shows the home screen', async () => {
		const page = await customer({}, 'team@quilo.test');
		await page.goto(`${world.origin}/app?as=42&module=nope`);
		await page.getByTestId('acting-banner').waitFor({ timeout: TIMEOUT });
		await page.getByTestId('greeting').waitFor({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('claude-card').count(), 0, 'no Claude card while acting');
		await page.context().close();
	});

	test('a staff member without "as" is sent to /admin', async () => {
		const page = await customer({}, 'team@quilo.test');
		await page.goto(`${world.origin}/app`);
		await page.waitForURL((url) => url.pathname === '/admin', { timeout: TIMEOUT });
		await page.context().close();
	});

	test('an account failure shows the offline panel, and "Try again" loads the app', async () => {
		await world.control('fail', {
			path: '/account/customer/api/2026-10/graphql',
			status: 503,
			times: 1
		});
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		const panel = page.getByTestId('account-failed');
		await panel.waitFor({ timeout: TIMEOUT });
		assert.match(await panel.innerText(), /We can't connect right now\./);
		await panel.getByRole('button', { name: 'Try again' }).click();
		await page.getByTestId('greeting').waitFor({ timeout: TIMEOUT });
		await page.context().close();
	});

	test('an account without a company sees the no-company panel and can sign out', async () => {
		const page = await customer({}, 'nuovo@cliente.test');
		await page.goto(`${world.origin}/app`);
		const panel = page.getByTestId('no-company');
		await panel.waitFor({ timeout: TIMEOUT });
		assert.match(await panel.innerText(), /signed in as nuovo@cliente\.test/);
		await panel.getByRole('button', { name: 'Sign out' }).click();
		await page.waitForURL((url) => url.pathname !== '/app', { timeout: TIMEOUT });
		await page.context().close();
	});
});

describe('requests', () => {
	test('a new request with an attachment, "Open", a reply, resolve and reopen', async () => {
		rossi().modules = [{ id: 'progetto', instance: 'pr-1', status: 'active', label: '' }];
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.locator('[data-module="pr-1"]').click({ timeout: TIMEOUT });
		await page.getByTestId('write-about').click();
		const dialog = page.getByTestId('new-request');
		await dialog.getByTestId('new-subject').fill('Nuovo logo');
		await dialog.getByTestId('new-body').fill('Ecco il **file**.');
		await dialog.getByTestId('attach-input').setInputFiles({
			name: 'logo 50%/"v2".txt',
			mimeType: 'text/plain',
			buffer: Buffer.from('hello')
		});
		await dialog.getByTestId('attached-file').waitFor();
		await dialog.getByTestId('new-send').click();
		await page.getByRole('button', { name: 'Open' }).click({ timeout: TIMEOUT });

		const view = page.getByTestId('thread-view');
		await view.waitFor({ timeout: TIMEOUT });
		assert.equal(await view.getByTestId('thread-subject').innerText(), 'Nuovo logo');
		assert.equal(await view.locator('strong').innerText(), 'file');
		assert.equal(
			await view.locator('[data-attachment]').getAttribute('data-attachment'),
			'logo 50%/"v2".txt'
		);
		const thread = state().app.threads['42'][0];
		assert.deepEqual(thread.context, { instance: 'pr-1', module: 'progetto', label: 'Project' });
		assert.equal(
			requests('/app/messages/42/files', 'PUT')[0].query,
			'?name=logo+50%25%2F%22v2%22.txt'
		);

		await view.getByTestId('reply-text').fill('Un dettaglio in più');
		await view.getByTestId('reply-send').click();
		await view.locator('[data-message]').nth(1).waitFor({ timeout: TIMEOUT });
		assert.equal(await view.getByTestId('reply-text').inputValue(), '');

		await view.getByTestId('thread-status').click();
		await until('the thread closed', () => thread.status === 'closed');
		await view.getByRole('button', { name: 'Reopen' }).waitFor({ timeout: TIMEOUT });
		await view.getByTestId('thread-status').click();
		await until('the thread reopened', () => thread.status === 'open');
		await page.context().close();
	});

	test('a failed send keeps what was typed; a later list failure keeps the list', async () => {
		const at = Math.floor(Date.now() / 1000);
		state().app.threads['42'] = [
			{
				id: 't-1',
				subject: 'Fattura di marzo',
				status: 'open',
				createdAt: at,
				unread: true,
				waitingSince: at - 3 * 86_400,
				messages: [
					{
						id: 'm-1',
						createdAt: at,
						body: 'Ciao <script>alert(1)</script> [qui](javascript:alert(1))',
						attachments: [],
						author: { id: 'staff-1', name: 'Marta Team', email: 'team@quilo.test' },
						role: 'admin'
					}
				]
			}
		];
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.locator('[data-nav="messages"]').click({ timeout: TIMEOUT });
		assert.equal(await page.getByTestId('unread-badge').innerText(), '1');
		await page.locator('[data-thread="t-1"]').click({ timeout: TIMEOUT });
		const view = page.getByTestId('thread-view');
		await view.locator('[data-message="m-1"]').waitFor({ timeout: TIMEOUT });
		const body = await view.locator('[data-message="m-1"] .prose-quilo').innerHTML();
		assert.match(body, /&lt;script&gt;/);
		assert.equal(await view.locator('[data-message="m-1"] a').count(), 0);

		await world.control('fail', {
			method: 'POST',
			path: '/app/messages/42/t-1',
			status: 500,
			body: { error: { message: 'Servizio occupato' } }
		});
		await view.getByTestId('reply-text').fill('Non perdermi');
		await view.getByTestId('reply-send').click();
		await page.getByText('Servizio occupato').waitFor({ timeout: TIMEOUT });
		assert.equal(await view.getByTestId('reply-text').inputValue(), 'Non perdermi');

		const logs = [];
		page.on('console', (m) => logs.push(m.text()));
		await world.control('fail', { method: 'GET', path: '/app/messages/42', status: 500 });
		await page.evaluate(() => window.dispatchEvent(new Event('focus')));
		await until('the failure logged', () => logs.some((l) => l.includes('Messages lookup failed')));
		assert.equal(await page.locator('[data-thread="t-1"]').count(), 1);
		await page.context().close();
	});
});

describe('account menu', () => {
	test('the profile saves a phone number and a photo scaled to 512 px', async () => {
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.getByTestId('account-menu').click({ timeout: TIMEOUT });
		await page.getByTestId('menu-profile').click();
		const dialog = page.getByTestId('profile');
		const phone = dialog.getByTestId('phone-field').locator('input[type=tel]');
		await phone.waitFor({ timeout: TIMEOUT });
		await phone.fill('333 12');
		await dialog.getByTestId('phone-invalid').waitFor();
		assert.equal(await dialog.getByTestId('profile-save').isDisabled(), true);
		await phone.fill('0041 44 668 18 00');
		assert.equal(await dialog.getByTestId('phone-invalid').count(), 0);
		assert.match(await dialog.getByTestId('phone-country').innerText(), /\+41/);

		const png = await page.evaluate(async () => {
			const canvas = document.createElement('canvas');
			canvas.width = 1200;
			canvas.height = 600;
			canvas.getContext('2d').fillRect(0, 0, 1200, 600);
			const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
			return [...new Uint8Array(await blob.arrayBuffer())];
		});
		await dialog
			.getByTestId('photo-input')
			.setInputFiles({ name: 'ME.PNG', mimeType: '', buffer: Buffer.from(png) });
		const profile = () => state().app.profiles['anna@rossi.test'];
		await until('the photo upload', () => profile().avatar);
		assert.equal(profile().avatar.type, 'image/png');
		const size = await page.evaluate(async (url) => {
			const img = new Image();
			img.src = url;
			await img.decode();
			return [img.naturalWidth, img.naturalHeight];
		}, `${world.api}/media/avatar/${profile().avatar.id}`);
		assert.deepEqual(size, [512, 256]);
		assert.deepEqual(await page.evaluate(() => window.__NATIVE__.optimized), [
			{ maxSide: '512', quality: '85' }
		]);

		await dialog.getByTestId('profile-save').click();
		await until('the saved phone', () => profile().phone === '+41446681800');
		await page.getByText('Profile updated').waitFor({ timeout: TIMEOUT });
		await page.context().close();
	});

	test('a GIF photo is refused before anything is sent', async () => {
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.getByTestId('account-menu').click({ timeout: TIMEOUT });
		await page.getByTestId('menu-profile').click();
		const input = page.getByTestId('profile').getByTestId('photo-input');
		await input.waitFor({ state: 'attached', timeout: TIMEOUT });
		await input.setInputFiles({
			name: 'a.gif',
			mimeType: 'image/gif',
			buffer: Buffer.from('GIF89a')
		});
		await page.getByText('The photo must be a PNG, JPG or WebP.').waitFor({ timeout: TIMEOUT });
		assert.equal(requests('/app/profile/avatar', 'PUT').length, 0);
		await page.context().close();
	});

	test('switching the language sends it once per change', async () => {
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await until('the first language sent', () => state().app.locales.length === 1);
		await page.getByTestId('account-menu').click({ timeout: TIMEOUT });
		await page.getByTestId('menu-language').click();
		await page.locator('[data-language="it"]').click();
		await page.getByText('Richieste').first().waitFor({ timeout: TIMEOUT });
		await until('the new language sent', () => state().app.locales.length === 2);
		assert.deepEqual(state().app.locales, ['en', 'it']);
		await page.context().close();
	});
});

describe('navigation', () => {
	const blocks = [
		{
			key: 'brief',
			type: 'notes',
			title: { it: 'Il brief', en: 'The brief' },
			visibility: 'client_read'
		},
		{
			key: 'tasks',
			type: 'kanban',
			title: { it: 'Attività', en: 'Tasks' },
			visibility: 'client_write'
		}
	];

	test('Ctrl-K finds a block of another module and opens it there', async () => {
		rossi().modules = [
			{ id: 'progetto', instance: 'pr-1', status: 'active', label: '', blocks },
			{ id: 'bandi', instance: 'ba-1', status: 'active', label: '' }
		];
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.locator('[data-module="ba-1"]').click({ timeout: TIMEOUT });
		await page.getByTestId('module-title').waitFor({ timeout: TIMEOUT });
		await page.keyboard.press('Control+K');
		const palette = page.getByTestId('palette');
		await palette.waitFor({ timeout: TIMEOUT });
		assert.equal(
			await palette.locator('[data-palette-item^="block:"]').count(),
			0,
			'no blocks before typing'
		);
		await palette.getByTestId('palette-input').fill('tasks');
		await palette.locator('[data-palette-item="block:pr-1:tasks"]').waitFor({ timeout: TIMEOUT });
		await page.keyboard.press('Enter');
		await palette.waitFor({ state: 'detached', timeout: TIMEOUT });
		await until(
			'the section selected',
			async () => (await page.getByTestId('module-title').innerText()) === 'Tasks'
		);
		assert.equal(await page.locator('[data-section="tasks"][aria-current="page"]').count(), 1);
		await page.context().close();
	});

	test('picking to-do entries opens the request thread or the module block', async () => {
		const at = Math.floor(Date.now() / 1000);
		rossi().modules = [{ id: 'progetto', instance: 'pr-1', status: 'active', label: '', blocks }];
		state().app.threads['42'] = [
			{ id: 't-9', subject: 'Una risposta', status: 'open', createdAt: at, messages: [] }
		];
		state().app.todo['42'] = [
			{ kind: 'reply', item: 't-9', title: 'Una risposta', where: 'Richieste', blocking: false },
			{
				kind: 'task',
				item: 'i-1',
				title: 'Carica le foto',
				where: 'Progetto',
				blocking: true,
				instance: 'pr-1',
				block: 'tasks'
			}
		];
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		const todo = page.getByTestId('todo');
		await todo.waitFor({ timeout: TIMEOUT });
		assert.match(
			await todo.locator('[data-todo="i-1"]').innerText(),
			/To do · Progetto · blocks the work/
		);
		await todo.locator('[data-todo="t-9"]').click();
		assert.equal(
			await page.getByTestId('thread-subject').innerText({ timeout: TIMEOUT }),
			'Una risposta'
		);
		await page.locator('[data-nav="home"]').click();
		await page.getByTestId('todo').locator('[data-todo="i-1"]').click({ timeout: TIMEOUT });
		await until(
			'the block selected',
			async () =>
				(await page
					.getByTestId('module-title')
					.innerText()
					.catch(() => '')) === 'Tasks'
		);
		await page.context().close();
	});

	test('the tutorial card plays the video and reports it watched', async () => {
		rossi().modules = [{ id: 'progetto', instance: 'pr-1', status: 'active', label: '' }];
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.locator('[data-module="pr-1"]').click({ timeout: TIMEOUT });
		const card = page.getByTestId('tutorial-card');
		await card.waitFor({ timeout: TIMEOUT });
		// English has no video: the Italian one is used.
		assert.match(await card.innerText(), /Come funziona il progetto\nA 0:02 video/);
		await card.getByRole('button', { name: 'Watch the video' }).first().click();
		const player = page.getByTestId('tutorial-player');
		await player.getByTestId('tutorial-play').click({ timeout: TIMEOUT });
		await until('the watched report', () =>
			state().app.tutorials.marks.some((m) => m.module === 'progetto' && m.state === 'watched')
		);
		assert.equal(await player.getByRole('list', { name: 'Chapters' }).locator('button').count(), 2);
		await page.keyboard.press('Escape');
		await player.waitFor({ state: 'detached', timeout: TIMEOUT });
		assert.equal(await page.getByTestId('tutorial-card').count(), 0, 'a watched video has no card');
		await page.context().close();
	});

	test('"m" and the arrows store the volume the video holds after each change', async () => {
		// Each case: the stored preference, then keys with what is stored and
		// what the element holds after each one.
		const cases = [
			{
				stored: { v: 0.8, m: false },
				keys: [
					['m', { v: 0.8, m: true }],
					['m', { v: 0.8, m: false }],
					['ArrowDown', { v: 0.7, m: false }]
				]
			},
			{
				stored: { v: 0, m: false },
				keys: [
					['m', { v: 0, m: true }],
					['m', { v: 0.5, m: false }]
				]
			}
		];
		rossi().modules = [{ id: 'progetto', instance: 'pr-1', status: 'active', label: '' }];
		for (const { stored, keys } of cases) {
			const page = await customer();
			await page.addInitScript((value) => {
				localStorage.setItem('quilo-tutorial-volume', value);
			}, JSON.stringify(stored));
			await page.goto(`${world.origin}/app`);
			await page.locator('[data-module="pr-1"]').click({ timeout: TIMEOUT });
			const card = page.getByTestId('tutorial-card');
			await card
				.getByRole('button', { name: 'Watch the video' })
				.first()
				.click({ timeout: TIMEOUT });
			const player = page.getByTestId('tutorial-player');
			const play = player.getByTestId('tutorial-play');
			await play.waitFor({ timeout: TIMEOUT });
			await until('the big play button to take the focus', () =>
				play.evaluate((el) => document.activeElement === el)
			);
			const video = player.locator('video');
			for (const [key, expected] of keys) {
				await page.keyboard.press(key);
				const label = `${JSON.stringify(stored)} then ${key}`;
				assert.deepEqual(
					await video.evaluate((el) => ({ v: el.volume, m: el.muted })),
					expected,
					`the video after ${label}`
				);
				assert.deepEqual(
					await page.evaluate(() => JSON.parse(localStorage.getItem('quilo-tutorial-volume'))),
					expected,
					`what is stored after ${label}`
				);
			}
			await page.context().close();
		}
	});

	test('the brand export saves brand.md and "Show" reveals it', async () => {
		rossi().modules = [{ id: 'brand', instance: 'br-1', status: 'active', label: '' }];
		const page = await customer();
		await page.goto(`${world.origin}/app`);
		await page.locator('[data-module="br-1"]').click({ timeout: TIMEOUT });
		for (const [index, expected] of ['brand.md', 'brand (1).md'].entries()) {
			await page.getByTestId('brand-export').click({ timeout: TIMEOUT });
			// The first notice may still be up when the second save is asked for:
			// wait for this save itself, then for a notice.
			await until('the save', () =>
				page.evaluate((n) => window.__NATIVE__.saved.length === n, index + 1)
			);
			await page
				.getByText('brand.md saved in the Downloads folder.')
				.last()
				.waitFor({ timeout: TIMEOUT });
			const saved = await page.evaluate(() => window.__NATIVE__.saved.at(-1));
			assert.equal(saved.text, state().app.brand);
			assert.ok(saved.path.endsWith(`/${expected}`), saved.path);
		}
		// The newest notice is in front.
		await page
			.locator('[data-sonner-toast][data-front="true"]')
			.getByRole('button', { name: 'Show' })
			.click();
		await until('the reveal', () => page.evaluate(() => window.__NATIVE__.revealed.length === 1));
		assert.match(await page.evaluate(() => window.__NATIVE__.revealed[0]), /brand \(1\)\.md$/);
		await page.context().close();
	});
});

describe('preview', () => {
	test('"/preview/app" shows every module header, the home screen and a thread without a server', async () => {
		const page = await openPage(world, { locale: 'en' });
		const errors = [];
		page.on('pageerror', (e) => errors.push(e.message));
		await page.goto(`${world.origin}/preview/app`);
		await page
			.locator('[data-preview="home"]')
			.getByTestId('greeting')
			.waitFor({ timeout: TIMEOUT });
		assert.equal(await page.locator('[data-preview-module]').count(), 17);
		assert.equal(await page.locator('[data-preview="requests"] [data-message]').count(), 2);
		assert.equal(page.url(), `${world.origin}/preview/app`);
		assert.deepEqual(errors, []);
		await page.context().close();
	});
});
