// Calls in Chromium against the stand-in: the staff's call dialog and the
// company's call list (call now, schedule, move, cancel, calls not set up),
// the call page's views (no call, ringing and declining, a call where the
// webview has no peer connections), recording a call (its notice, saving, a
// refused chunk, the three-hour stop), the devices panel and ending a call for
// everyone, the conversation recorder, the calls bar and call links.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { openCallPage } from './lib/calls-pages.mjs';
import { ROOT, control, pickDay, startWorld } from './lib/harness.mjs';

// A page joining a call with its camera and microphone is slow on a small,
// busy machine: waits for what a call draws may take this long.
const MEDIA_WAIT = 60_000;

const { seedModule } = await import(`${ROOT}/testing/stand-in/routes/blocks.mjs`);

const CALL = '0123abcd-0000-4000-8000-000000000001';

let world;
before(async () => {
	world = await startWorld();
});
after(() => world?.stop());
beforeEach(() => control('reset'));

const requests = async (method, path) =>
	(await (await control('requests', undefined, 'GET')).json()).filter(
		(r) => r.method === method && (typeof path === 'string' ? r.path === path : path.test(r.path))
	);
const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text }).first();
const now = () => Math.floor(Date.now() / 1000);

function seedCalls(list = [], config = { team: true }) {
	world.standIn.state.app.calls.config = config;
	world.standIn.state.app.calls.list = list;
}

const call = (over = {}) => ({
	id: CALL,
	company: '42',
	kind: 'scheduled',
	mode: 'audio',
	status: 'scheduled',
	createdBy: { id: 'staff-1', name: 'Marta Team' },
	invitees: [{ id: 'gid://shopify/Customer/7001', name: 'Anna Rossi' }],
	createdAt: now() - 3600,
	scheduledAt: now() + 86_400,
	...over
});

const pageFor = (email, path, options) => openCallPage(world, email, path, options);

const windowsOf = (page) => page.evaluate(() => window.__WINDOWS__);

describe('staff call dialog', () => {
	test('calls the one customer contact now, in a new call window', async () => {
		seedCalls();
		const page = await pageFor('team@quilo.test', '/admin?company=42');
		await page.getByTestId('call-button').click();
		const dialog = page.getByTestId('call-dialog');
		await dialog.waitFor({ timeout: MEDIA_WAIT });
		assert.match(await dialog.innerText(), /New call · Rossi Arredamenti/);
		// Only one customer contact: chosen at once; the caller is left out.
		const anna = dialog.getByRole('checkbox', { name: 'Anna Rossi' });
		await page.waitForFunction(() =>
			document.querySelector('[data-testid="call-dialog"] input[type="checkbox"]:checked')
		);
		assert.equal(await anna.isChecked(), true);
		assert.equal(await dialog.getByText('Marta Team').count(), 0);
		await dialog.getByLabel('Video').check();
		await dialog.getByLabel('Subject').fill('  Sito nuovo  ');
		await dialog.getByRole('button', { name: 'Call now' }).click();
		await dialog.waitFor({ state: 'hidden' });
		const [created] = await requests('POST', '/app/calls');
		const body = JSON.parse(created.body);
		assert.deepEqual(body, {
			company: '42',
			kind: 'ring',
			mode: 'video',
			invitees: ['gid://shopify/Customer/7001'],
			title: 'Sito nuovo'
		});
		await page.waitForFunction(() => window.__WINDOWS__.created.length === 1);
		const [win] = (await windowsOf(page)).created;
		const id = world.standIn.state.app.calls.list[0].id;
		assert.equal(win.url, `/call?id=${id}&company=Rossi+Arredamenti&mode=video`);
		assert.deepEqual(
			[win.label, win.width, win.height, win.resizable, win.alwaysOnTop, win.title],
			['call', 980, 660, true, false, 'Quilo']
		);
		await page.context().close();
	});

	test('schedules: two-digit hours only, too many people, then the list moves and cancels', async () => {
		seedCalls();
		world.standIn.state.app.people[42].push(
			...['B', 'C', 'D'].map((n) => ({ id: `c-${n}`, name: `Cliente ${n}`, team: false }))
		);
		const page = await pageFor('team@quilo.test', '/admin?company=42');
		await page.getByTestId('call-button').click();
		const dialog = page.getByTestId('call-dialog');
		await dialog.getByRole('checkbox', { name: 'Cliente D' }).waitFor({ timeout: MEDIA_WAIT });
		// Four customers: none chosen at once; all four are too many.
		assert.equal(await dialog.locator('input[type="checkbox"]:checked').count(), 0);
		for (const box of await dialog.getByRole('checkbox').all()) await box.check();
		await dialog.getByText('Three people at most besides you.').waitFor();
		await dialog.getByRole('checkbox', { name: 'Cliente D' }).uncheck();
		await dialog.getByLabel('Schedule an appointment').check();
		const send = dialog.getByRole('button', { name: 'Schedule' });
		const day = new Date(Date.now() + 2 * 86_400_000);
		const dayText = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}`;
		await pickDay(dialog, 'call-day', dayText);
		await dialog.getByLabel('Time').fill('9:30');
		assert.equal(await send.isDisabled(), true);
		await dialog.getByLabel('Time').fill('09:30');
		await send.click();
		await toast(page, 'Appointment set: the invitees find it in the app.').waitFor();
		const scheduled = world.standIn.state.app.calls.list[0];
		assert.equal(scheduled.scheduledAt, new Date(`${dayText}T09:30:00`).getTime() / 1000);
		assert.equal(scheduled.invitees.length, 3);

		// The list re-reads on the calls-changed event and offers move and cancel.
		const crumb = page.getByRole('navigation', { name: 'breadcrumb' });
		if (await crumb.getByRole('button', { name: 'Rossi Arredamenti' }).count())
			await crumb.getByRole('button', { name: 'Rossi Arredamenti' }).click();
		await page.evaluate(() => window.dispatchEvent(new Event('quilo:calls-changed')));
		const row = page.locator(`[data-call="${scheduled.id}"]`);
		await row.waitFor();
		assert.equal(await row.getByRole('button', { name: 'Join' }).isDisabled(), true);
		await row.getByRole('button', { name: 'Move' }).click();
		const move = page.getByTestId('move-dialog');
		await move.getByLabel('Time').fill('9:45');
		await move.getByRole('button', { name: 'Save the new time' }).click();
		await toast(page, 'Appointment moved.').waitFor();
		assert.equal(
			world.standIn.state.app.calls.list[0].scheduledAt,
			new Date(`${dayText}T09:45:00`).getTime() / 1000
		);
		await row.getByRole('button', { name: 'Cancel' }).click();
		await row.getByRole('button', { name: 'Confirm cancelling?' }).click();
		await toast(page, 'Appointment cancelled.').waitFor();
		await row.waitFor({ state: 'detached' });
		assert.equal(world.standIn.state.app.calls.list[0].status, 'cancelled');
		await page.context().close();
	});

	test('a server without calls set up answers 503: the dialog says so', async () => {
		seedCalls();
		await control('fail', { method: 'POST', path: '/app/calls', status: 503, times: 1 });
		const page = await pageFor('team@quilo.test', '/admin?company=42');
		await page.getByTestId('call-button').click();
		const dialog = page.getByTestId('call-dialog');
		await page.waitForFunction(() =>
			document.querySelector('[data-testid="call-dialog"] input[type="checkbox"]:checked')
		);
		await dialog.getByRole('button', { name: 'Call now' }).click();
		await toast(page, "Calls aren't set up on quilo-api yet.").waitFor();
		assert.equal(await dialog.isVisible(), true);
		await page.context().close();
	});

	test('no call button while calls are not configured', async () => {
		seedCalls([], null);
		const page = await pageFor('team@quilo.test', '/admin?company=42');
		await page.getByTestId('page-title').waitFor({ timeout: MEDIA_WAIT });
		await page.waitForFunction(() => true);
		assert.equal(await page.getByTestId('call-button').count(), 0);
		await page.context().close();
	});
});

describe('call page', () => {
	test('a malformed id or recovery path shows only that there is no call', async () => {
		for (const query of ['?id=../x', `?id=${CALL.toUpperCase()}`, '?recover=../../etc/passwd']) {
			const page = await pageFor('anna@rossi.test', `/call${query}`, { labels: ['main', 'call'] });
			await page.getByTestId('no-call').waitFor({ timeout: MEDIA_WAIT });
			assert.equal(await page.getByTestId('no-call').innerText(), 'No call to show.');
			await page.context().close();
		}
	});

	test('ringing: names shown as text; declining tells the server and closes the window', async () => {
		seedCalls([call({ kind: 'ring', status: 'live', startedAt: now() })]);
		const page = await pageFor(
			'anna@rossi.test',
			`/call?id=${CALL}&incoming=1&from=${encodeURIComponent('<b>Marta</b>')}&company=Quilo&mode=video`,
			{ labels: ['main', 'call'] }
		);
		const ringing = page.getByTestId('ringing');
		await ringing.waitFor({ timeout: MEDIA_WAIT });
		assert.match(
			await ringing.innerText(),
			/Incoming video call\s+<b>Marta<\/b> is calling you\s+Quilo/i
		);
		await ringing.getByRole('button', { name: 'Decline' }).click();
		await page.waitForFunction(() =>
			window.__WINDOWS__.commands.some((c) => c.cmd === 'destroy' && c.label === 'call')
		);
		assert.equal((await requests('POST', `/app/calls/${CALL}/decline`)).length, 1);
		await page.context().close();
	});

	test('a close request while ringing declines the call and closes the window', async () => {
		seedCalls([call({ kind: 'ring', status: 'live', startedAt: now() })]);
		const page = await pageFor('anna@rossi.test', `/call?id=${CALL}&incoming=1&from=Marta`, {
			labels: ['main', 'call']
		});
		await page.getByTestId('ringing').waitFor({ timeout: MEDIA_WAIT });
		await page.waitForFunction(() =>
			window.__QUILO_FAKE__.calls.some(
				(c) => c.cmd === 'plugin:event|listen' && c.args.event === 'window-close-requested'
			)
		);
		await page.evaluate(() => window.__QUILO_FAKE__.emit('window-close-requested', null, 'call'));
		await page.waitForFunction(() =>
			window.__WINDOWS__.commands.some((c) => c.cmd === 'destroy' && c.label === 'call')
		);
		assert.equal((await requests('POST', `/app/calls/${CALL}/decline`)).length, 1);
		await page.context().close();
	});

	test('without peer connections, Answer opens the call in the browser and the panel gives way', async () => {
		seedCalls([call({ kind: 'ring', status: 'live', startedAt: now() })]);
		const page = await pageFor(
			'anna@rossi.test',
			`/call?id=${CALL}&incoming=1&from=Marta&mode=video`,
			{
				labels: ['main', 'call'],
				noPeer: true,
				prepare: (p) =>
					p.addInitScript(() =>
						window.__QUILO_FAKE__.handle('browser_status', () => ({ name: 'Chromium' }))
					)
			}
		);
		await page.getByTestId('ringing').getByRole('button', { name: 'Answer' }).click();
		await page.waitForFunction(() => window.__WINDOWS__.created.length === 1);
		const [win] = (await windowsOf(page)).created;
		assert.deepEqual(win, {
			label: 'call',
			url: `/call?id=${CALL}&from=Marta&mode=video`,
			browser: true
		});
		// The panel does not turn into the call itself: the page in the browser joins.
		assert.equal(await page.getByTestId('ringing').count(), 1);
		assert.equal((await requests('POST', `/app/calls/${CALL}/join`)).length, 0);
		await page.context().close();
	});

	for (const [locale, need, how] of [
		['en', 'Calls on this computer need Chrome, Edge or Brave.', /Install one of them/],
		[
			'it',
			'Su questo computer le chiamate hanno bisogno di Chrome, Edge o Brave.',
			/Installane uno/
		]
	])
		test(`no browser installed (${locale}): the panel says which to install; Decline still works`, async () => {
			seedCalls([call({ kind: 'ring', status: 'live', startedAt: now() })]);
			const page = await pageFor('anna@rossi.test', `/call?id=${CALL}&incoming=1&from=Marta`, {
				labels: ['main', 'call'],
				noPeer: true,
				locale,
				prepare: (p) =>
					p.addInitScript(() =>
						window.__QUILO_FAKE__.handle('browser_status', () => ({ name: null }))
					)
			});
			const ringing = page.getByTestId('ringing');
			await ringing.getByTestId('answer').click();
			const notice = ringing.getByTestId('need-browser');
			await notice.waitFor({ timeout: MEDIA_WAIT });
			assert.match(await notice.innerText(), new RegExp(need.replace(/\./g, '\\.')));
			assert.match(await notice.innerText(), how);
			assert.equal((await windowsOf(page)).created.length, 0);
			await ringing.getByTestId('decline').click();
			await page.waitForFunction(() =>
				window.__WINDOWS__.commands.some((c) => c.cmd === 'destroy' && c.label === 'call')
			);
			assert.equal((await requests('POST', `/app/calls/${CALL}/decline`)).length, 1);
			await page.context().close();
		});

	test('without peer connections the call ends at once as failed, with no join', async () => {
		seedCalls([call({ kind: 'ring', status: 'live', startedAt: now() })]);
		const page = await pageFor('anna@rossi.test', `/call?id=${CALL}&mode=audio`, {
			labels: ['main', 'call'],
			noPeer: true
		});
		const ended = page.getByTestId('call-ended');
		await ended.waitFor({ timeout: MEDIA_WAIT });
		assert.match(await ended.innerText(), /We can't connect to the call\./);
		assert.equal(await ended.getByRole('button', { name: 'Rejoin' }).count(), 1);
		assert.equal((await requests('POST', `/app/calls/${CALL}/join`)).length, 0);
		await page.context().close();
	});
});

describe('recovered recordings', () => {
	const AT = new Date(2026, 11, 15, 9, 5).getTime();
	const base = `calls/${CALL}-${AT}`;
	const manifest = (over = {}) =>
		JSON.stringify({
			callId: CALL,
			company: '42',
			title: 'Revisione sito',
			startedAt: AT,
			audioType: 'audio/mp4',
			videoType: 'video/mp4',
			audio: `${base}.audio.m4a`,
			video: `${base}.mp4`,
			...over
		});
	const analysis = () =>
		seedModule(world.standIn.state, {
			company: '42',
			module: 'analisi',
			instance: 'an-1',
			blocks: [
				{ key: 'files', type: 'files', title: { it: 'File', en: 'Files' }, visibility: 'admin' }
			]
		});

	test('the recovery window saves the video in parts into a new team-only "Registrazioni"', async () => {
		analysis();
		const page = await pageFor('team@quilo.test', `/call?recover=${base}.json`, {
			labels: ['main', 'call'],
			files: {
				[`${base}.json`]: manifest(),
				[`${base}.audio.m4a`]: 'audio-bytes',
				[`${base}.mp4`]: 'video-bytes-'.repeat(1000)
			}
		});
		const form = page.getByTestId('save-form');
		await form.waitFor({ timeout: MEDIA_WAIT });
		assert.match(await page.getByTestId('recover').innerText(), /We found an unsaved recording/);
		assert.equal(await form.getByLabel(/Video and audio · 0\.0 MB/).isChecked(), true);
		await form.getByLabel('Subject').fill('Sito / nuovo');
		await form.getByRole('button', { name: 'Save' }).click();
		await page.waitForFunction(() =>
			window.__WINDOWS__.commands.some((c) => c.cmd === 'destroy' && c.label === 'call')
		);
		const [upload] = world.standIn.state.blocks.uploads;
		assert.deepEqual(upload, {
			path: '42/an-1/files',
			name: 'Sito nuovo – Dec 15, 2026 9.05.mp4',
			type: 'video/mp4',
			size: 12_000,
			folder: upload.folder,
			teamOnly: true,
			parts: 1
		});
		const items = world.standIn.state.blocks.items.get('42/an-1/files');
		const folder = items.find((i) => i.data.kind === 'folder');
		assert.deepEqual(folder.data, {
			kind: 'folder',
			name: 'Registrazioni',
			parent: null,
			teamOnly: true
		});
		assert.equal(upload.folder, folder.id);
		const left = await page.evaluate(() => [...window.__TEST__.files.keys()]);
		assert.deepEqual(
			left.filter((k) => k.startsWith('calls/')),
			[],
			'saved recordings leave no files behind'
		);
		await page.context().close();
	});

	test('without an analysis module the form says so and the files stay; download then discards', async () => {
		const page = await pageFor('team@quilo.test', `/call?recover=${base}.json`, {
			labels: ['main', 'call'],
			files: { [`${base}.json`]: manifest({ video: null }), [`${base}.audio.m4a`]: 'aaa' }
		});
		const form = page.getByTestId('save-form');
		await form.waitFor({ timeout: MEDIA_WAIT });
		world.standIn.state.company('42').modules = world.standIn.state
			.company('42')
			.modules.filter((m) => m.id !== 'analisi');
		await form.getByRole('button', { name: 'Save' }).click();
		await form.getByTestId('save-error').waitFor();
		assert.match(await form.getByTestId('save-error').innerText(), /no analysis files yet/);
		assert.equal(
			await page.evaluate((p) => window.__TEST__.files.has(p), `${base}.audio.m4a`),
			true
		);
		const saved = [];
		await page.exposeFunction('__saved', (name, size) => saved.push([name, size]));
		await page.evaluate(() =>
			window.__QUILO_FAKE__.handle('save_download', (bytes, request) => {
				window.__saved(decodeURIComponent(request.headers.get('x-file-name')), bytes.length);
				return '/home/u/Downloads/x.m4a';
			})
		);
		await form.getByRole('button', { name: 'Download' }).click();
		await page.waitForFunction(() =>
			window.__WINDOWS__.commands.some((c) => c.cmd === 'destroy' && c.label === 'call')
		);
		assert.deepEqual(saved, [['Revisione sito – Dec 15, 2026 9.05.m4a', 3]]);
		assert.equal(await page.evaluate((p) => window.__TEST__.files.has(p), `${base}.json`), false);
		await page.context().close();
	});

	test('a manifest naming files outside its own reads and deletes nothing else', async () => {
		const page = await pageFor('team@quilo.test', `/call?recover=${base}.json`, {
			labels: ['main', 'call'],
			files: {
				[`${base}.json`]: manifest({ audio: 'private/secret.m4a', video: null }),
				'private/secret.m4a': 'secret'
			}
		});
		await page.waitForFunction(() =>
			window.__WINDOWS__.commands.some((c) => c.cmd === 'destroy' && c.label === 'call')
		);
		const touched = await page.evaluate(() =>
			window.__QUILO_FAKE__.calls
				.filter((c) => c.cmd.startsWith('plugin:fs|'))
				.map((c) => c.args.path ?? decodeURIComponent(c.headers['x-path'] ?? ''))
		);
		assert.ok(!touched.includes('private/secret.m4a'), JSON.stringify(touched));
		assert.equal(await page.evaluate(() => window.__TEST__.files.has('private/secret.m4a')), true);
		await page.context().close();
	});
});

describe('recording a call', () => {
	/** A ringing call of the staff member with the analysis files ready, and the owner's page in it. */
	async function ownerInCall(prepare) {
		seedCalls([call({ kind: 'ring', status: 'live', startedAt: now(), title: 'Revisione sito' })]);
		seedModule(world.standIn.state, {
			company: '42',
			module: 'analisi',
			instance: 'an-1',
			blocks: [
				{ key: 'files', type: 'files', title: { it: 'File', en: 'Files' }, visibility: 'admin' }
			]
		});
		const owner = await pageFor('team@quilo.test', `/call?id=${CALL}&mode=audio`, {
			labels: ['main', 'call'],
			prepare
		});
		await owner.getByText('Waiting for the others…').waitFor({ timeout: MEDIA_WAIT });
		return owner;
	}

	test("the owner's page records once someone joins, both see the notice, and the video is saved", async () => {
		const owner = await ownerInCall();
		assert.equal(await owner.getByTestId('rec').count(), 0, 'alone: nothing is recorded');
		const guest = await pageFor('anna@rossi.test', `/call?id=${CALL}&mode=audio`, {
			labels: ['main', 'call']
		});
		const notice = 'This call is being recorded. Marta Team is recording it for the Quilo team.';
		await owner.getByTestId('rec').waitFor({ timeout: MEDIA_WAIT });
		for (const page of [owner, guest])
			await page.getByTestId('recorded-banner').filter({ hasText: notice }).waitFor();
		assert.equal(await guest.getByTestId('record').count(), 0, 'only the owner may record');

		// A state that names nobody recording (the announcement was lost on the server's
		// side): the owner's page announces again and the notice comes back.
		const calls = async (name) =>
			(await fetch(`${world.api}/__calls/${name}`, { method: 'POST', body: '{}' })).json();
		world.standIn.state.app.calls.recording = {};
		await guest.getByRole('button', { name: 'Turn the microphone off' }).click();
		// The banner was there before: wait for the second announcement, not for the banner.
		const announced = async () =>
			(await calls('received')).received.filter(
				(r) => r.email === 'team@quilo.test' && r.message.t === 'recording'
			);
		let announcements = await announced();
		for (const end = Date.now() + MEDIA_WAIT; announcements.length < 2 && Date.now() < end;)
			announcements = await new Promise((r) => setTimeout(r, 50)).then(announced);
		assert.ok(announcements.length >= 2, JSON.stringify(announcements));
		await guest.getByTestId('recorded-banner').filter({ hasText: notice }).waitFor();
		assert.ok(announcements.every((r) => r.message.on === true));

		// A quit of the app while recording: the page says so and leaves, and the form follows.
		await owner.evaluate(() => window.__QUILO_FAKE__.emit('call-quit', null));
		await toast(owner, "You're recording: before closing we save the recording.").waitFor();
		const form = owner.getByTestId('save-form');
		await form.waitFor({ timeout: MEDIA_WAIT });
		// Closing the window is refused while the recording waits to be saved.
		await owner.evaluate(() => window.__QUILO_FAKE__.emit('window-close-requested', null, 'call'));
		await owner.evaluate(() => new Promise((r) => setTimeout(r, 300)));
		assert.equal(
			(await windowsOf(owner)).commands.filter((c) => c.cmd === 'destroy').length,
			0,
			'the unsaved recording keeps the window'
		);
		assert.equal(await form.getByLabel(/Video and audio · /).isChecked(), true);
		assert.deepEqual(await owner.evaluate(() => window.__GUARD__), [false, true, false]);
		await form.getByRole('button', { name: 'Save' }).click();
		await toast(owner, 'Recording saved in the analysis files.').waitFor({ timeout: MEDIA_WAIT });
		const [upload] = world.standIn.state.blocks.uploads;
		// The name's extension and the type follow what the recorder really recorded.
		assert.match(upload.name, /^Revisione sito – .+\.(mp4|webm)$/);
		assert.equal(upload.type, `video/${upload.name.split('.').at(-1)}`);
		assert.equal(upload.teamOnly, true);
		const left = await owner.evaluate(() => [...window.__TEST__.files.keys()]);
		assert.deepEqual(
			left.filter((k) => k.startsWith('calls/')),
			[]
		);
		await owner.context().close();
		await guest.context().close();
	});

	test('a video chunk the disk refuses: the form says so and offers the complete audio', async () => {
		const owner = await ownerInCall();
		// Appends to the video's file fail; the audio's ("….audio.m4a") go on.
		await owner.evaluate(() => {
			window.__FAIL_WRITES__ = (path, append) => append && /\d\.(mp4|webm)$/.test(path);
		});
		const guest = await pageFor('anna@rossi.test', `/call?id=${CALL}&mode=audio`, {
			labels: ['main', 'call']
		});
		await owner.getByTestId('rec').waitFor({ timeout: MEDIA_WAIT });
		await owner.getByRole('button', { name: 'Hang up' }).click();
		const form = owner.getByTestId('save-form');
		await form.waitFor({ timeout: MEDIA_WAIT });
		assert.match(
			await form.getByTestId('save-error').innerText(),
			/save the audio only, it is complete/
		);
		assert.equal(await form.getByLabel(/Audio only · /).isChecked(), true);
		await form.getByRole('button', { name: 'Save' }).click();
		await toast(owner, 'Recording saved in the analysis files.').waitFor({ timeout: MEDIA_WAIT });
		const [upload] = world.standIn.state.blocks.uploads;
		assert.match(upload.name, /^Revisione sito – .+\.(m4a|webm)$/);
		assert.equal(upload.type, upload.name.endsWith('.m4a') ? 'audio/mp4' : 'audio/webm');
		assert.ok(upload.size > 0);
		await owner.context().close();
		await guest.context().close();
	});

	test('three hours on, the recording stops by itself and the call is told it no longer records', async () => {
		// The owner's page runs on Playwright's clock. Its sockets count the keepalive
		// pings still unanswered, so that time moves only as fast as the answers come
		// back (a late one would close the socket as dead).
		const owner = await ownerInCall(async (page) => {
			await page.clock.install();
			await page.addInitScript(() => {
				const Real = window.WebSocket;
				window.__SOCKETS__ = new Set();
				window.WebSocket = class extends Real {
					constructor(...args) {
						super(...args);
						this.unanswered = 0;
						window.__SOCKETS__.add(this);
						this.addEventListener('message', (e) => {
							if (e.data === 'pong') this.unanswered = 0;
						});
						this.addEventListener('close', () => window.__SOCKETS__.delete(this));
					}
					send(data) {
						if (data === 'ping') this.unanswered += 1;
						super.send(data);
					}
				};
			});
		});
		const guest = await pageFor('anna@rossi.test', `/call?id=${CALL}&mode=audio`, {
			labels: ['main', 'call']
		});
		await owner.getByTestId('rec').waitFor({ timeout: MEDIA_WAIT });
		const banner = guest.getByTestId('recorded-banner');
		await banner.waitFor();

		const waiting = () =>
			owner.evaluate(() =>
				[...window.__SOCKETS__].some((s) => s.readyState === 1 && s.unanswered > 0)
			);
		for (let step = 0; (await owner.getByTestId('rec').count()) > 0; step += 1) {
			assert.ok(step < 400, 'the recording is still running after three hours');
			await owner.clock.fastForward(30_000);
			const deadline = Date.now() + 15_000;
			while (await waiting()) {
				assert.ok(Date.now() < deadline, 'the keepalive got no answer');
				await owner.waitForTimeout(5);
			}
		}
		await banner.waitFor({ state: 'detached', timeout: MEDIA_WAIT });
		const notices = (
			await (await fetch(`${world.api}/__calls/received`, { method: 'POST', body: '{}' })).json()
		).received.filter((r) => r.message.t === 'recording');
		assert.deepEqual(
			notices.map((r) => [r.email, r.message.on]),
			[
				['team@quilo.test', true],
				['team@quilo.test', false]
			]
		);
		// The call goes on; what was recorded waits for the end of it.
		assert.equal(await owner.getByTestId('call-ended').count(), 0);
		assert.equal(await owner.getByTestId('record').isDisabled(), true);
		await owner.getByRole('button', { name: 'Hang up' }).click();
		await owner.getByTestId('save-form').waitFor({ timeout: MEDIA_WAIT });
		await owner.context().close();
		await guest.context().close();
	});
});

describe('call controls', () => {
	/** The staff member and the customer in a ringing call. */
	async function bothInCall() {
		seedCalls([call({ kind: 'ring', status: 'live', startedAt: now(), title: 'Revisione sito' })]);
		const staff = await pageFor('team@quilo.test', `/call?id=${CALL}&mode=audio`, {
			labels: ['main', 'call']
		});
		await staff.getByText('Waiting for the others…').waitFor({ timeout: MEDIA_WAIT });
		const guest = await pageFor('anna@rossi.test', `/call?id=${CALL}&mode=audio`, {
			labels: ['main', 'call']
		});
		await guest.getByText('Marta Team', { exact: true }).waitFor({ timeout: MEDIA_WAIT });
		return { staff, guest };
	}
	const ownVideoDevice = (page) =>
		page.evaluate(() =>
			[...document.querySelectorAll('video')]
				.map((v) => v.srcObject?.getVideoTracks()[0]?.getSettings().deviceId)
				.find(Boolean)
		);

	test('the devices panel switches the microphone and the camera; a refused device says so', async () => {
		const { staff, guest } = await bothInCall();
		await staff.getByRole('button', { name: 'Devices' }).click();
		const panel = staff.getByTestId('devices-panel');
		const microphone = panel.getByLabel('Microphone');
		const camera = panel.getByLabel('Camera');
		await microphone.waitFor();
		const mics = await microphone.locator('option').evaluateAll((o) => o.map((e) => e.value));
		const cams = await camera.locator('option').evaluateAll((o) => o.map((e) => e.value));
		assert.ok(mics.length >= 2, `fake microphones: ${mics}`);
		assert.ok(cams.length >= 1, `fake cameras: ${cams}`);
		// Chromium lists its fake outputs, so the speaker can be chosen too.
		const speaker = panel.getByLabel('Speaker');
		const outputs = await speaker.locator('option').evaluateAll((o) => o.map((e) => e.value));
		await speaker.selectOption(outputs.at(-1));
		assert.equal(await speaker.inputValue(), outputs.at(-1));

		// The microphone in use is the chosen one: the choice shows what the track reports.
		const firstMic = await microphone.inputValue();
		const otherMic = mics.find((id) => id !== firstMic);
		await microphone.selectOption(otherMic);
		await staff.waitForFunction(
			(id) => document.querySelector('[data-testid="devices-panel"] select')?.value === id,
			otherMic
		);
		// The camera is off: the choice waits for it; turning it on uses that camera.
		const lastCam = cams.at(-1);
		await camera.selectOption(lastCam);
		await staff.keyboard.press('Escape');
		await staff.getByRole('button', { name: 'Turn the camera on' }).click();
		await staff.waitForFunction(
			() => !!document.querySelector('video')?.srcObject?.getVideoTracks().length
		);
		assert.equal(await ownVideoDevice(staff), lastCam);

		// A device the system refuses: the toast, and the call goes on with the old one.
		await staff.evaluate(() => {
			const media = navigator.mediaDevices;
			const real = media.getUserMedia.bind(media);
			media.getUserMedia = (c) =>
				c?.audio ? Promise.reject(new DOMException('busy', 'NotReadableError')) : real(c);
		});
		await staff.getByRole('button', { name: 'Devices' }).click();
		await microphone.selectOption(mics.find((id) => id !== otherMic));
		await toast(staff, "We can't use the microphone or camera.").waitFor();
		assert.equal(await microphone.inputValue(), otherMic);
		assert.equal(await staff.getByTestId('call-ended').count(), 0);
		await staff.context().close();
		await guest.context().close();
	});

	test('staff end the call for everyone from the menu; customers have no such menu', async () => {
		const { staff, guest } = await bothInCall();
		assert.equal(await guest.getByTestId('call-menu').count(), 0);
		await staff.getByRole('button', { name: 'More' }).click();
		await staff.getByRole('menuitem', { name: 'End for everyone' }).click();
		for (const page of [staff, guest])
			await page
				.getByTestId('call-ended')
				.getByText('The call has ended.')
				.waitFor({ timeout: MEDIA_WAIT });
		const ends = (
			await (await fetch(`${world.api}/__calls/received`, { method: 'POST', body: '{}' })).json()
		).received.filter((r) => r.message.t === 'end');
		assert.deepEqual(
			ends.map((r) => r.email),
			['team@quilo.test']
		);
		await staff.context().close();
		await guest.context().close();
	});
});

describe('conversation recorder', () => {
	const openAnalysis = (page) => page.locator('[data-module-item="analisi"]').click();
	const leave = (page) =>
		page
			.getByRole('navigation', { name: 'breadcrumb' })
			.getByRole('button', { name: 'Rossi Arredamenti' })
			.click();
	const open = async () => {
		seedModule(world.standIn.state, {
			company: '42',
			module: 'analisi',
			instance: 'an-1',
			blocks: [
				{ key: 'files', type: 'files', title: { it: 'File', en: 'Files' }, visibility: 'admin' }
			]
		});
		const page = await pageFor('team@quilo.test', '/admin?company=42');
		// The console opens the company's first activation: back to the company first.
		await page.getByTestId('back-to-company').click({ timeout: MEDIA_WAIT });
		await openAnalysis(page);
		await page.getByTestId('conversation-button').waitFor({ timeout: MEDIA_WAIT });
		return page;
	};
	const uploads = () => world.standIn.state.blocks.uploads;
	const record = async (page) => {
		await page.getByTestId('conversation-button').click();
		const dialog = page.getByTestId('conversation-dialog');
		await dialog.getByRole('button', { name: 'Start recording' }).click();
		await dialog.getByText('Recording', { exact: true }).waitFor();
		// A second or more of the fake microphone.
		await page.waitForFunction(() =>
			/00:0[1-9]/.test(document.querySelector('[data-testid="conversation-dialog"]').innerText)
		);
		return dialog;
	};

	test('records the microphone and saves it as team-only audio in "Registrazioni"', async () => {
		const page = await open();
		const dialog = await record(page);
		await dialog.getByRole('button', { name: 'Stop' }).click();
		await dialog.getByTestId('conversation-size').waitFor();
		assert.match(
			await dialog.getByTestId('conversation-size').innerText(),
			/^00:0\d · \d+(\.\d)? MB$/
		);
		await dialog.getByLabel('What you talked about').fill('Costi / fornitori');
		await dialog.getByRole('button', { name: 'Save to files' }).click();
		await toast(page, 'Saved in the analysis files, for the team only.').waitFor();
		const [upload] = uploads();
		assert.equal(upload.path, '42/an-1/files');
		assert.match(
			upload.name,
			/^Costi fornitori – [A-Z][a-z]{2} \d{1,2}, \d{4} \d{1,2}\.\d\d\.(webm|m4a|ogg)$/
		);
		assert.match(upload.type, /^audio\/(webm|mp4|ogg)$/);
		assert.equal(upload.teamOnly, true);
		const items = world.standIn.state.blocks.items.get('42/an-1/files');
		const file = items.find((i) => i.data.name === upload.name);
		const folder = items.find((i) => i.data.kind === 'folder');
		assert.equal(folder.data.name, 'Registrazioni');
		assert.equal(file.data.folder, folder.id);
		assert.equal(
			await page.getByTestId('conversation-button').innerText(),
			'Record a conversation'
		);
		await page.context().close();
	});

	test('leaving the activation saves; a failed save is kept for that activation', async () => {
		const page = await open();
		await record(page);
		await page.keyboard.press('Escape');
		await control('fail', {
			method: 'PUT',
			path: '/app/blocks/42/an-1/files/files',
			status: 500,
			times: 1
		});
		await leave(page);
		await toast(page, 'The recording stays here: try again.').waitFor();
		assert.equal(uploads().length, 0);
		await openAnalysis(page);
		await page.getByTestId('conversation-button').waitFor();
		assert.equal(await page.getByTestId('conversation-button').innerText(), 'Recording to save');
		// Leaving again saves it, with the default subject.
		await leave(page);
		await toast(page, 'Saved in the analysis files, for the team only.').waitFor();
		assert.match(uploads()[0].name, /^Conversation – /);
		await page.context().close();
	});
});

describe('calls bar and call links', () => {
	test('a live call shows in the bar of the main window and rejoins from there', async () => {
		seedCalls([
			call({ kind: 'ring', status: 'live', startedAt: now() - 60, title: 'Revisione sito' })
		]);
		const page = await pageFor('anna@rossi.test', '/app');
		const bar = page.getByTestId('calls-bar');
		await bar.waitFor({ timeout: MEDIA_WAIT });
		assert.match(await bar.innerText(), /Call in progress since \d\d:\d\d · Revisione sito/);
		await bar.getByRole('button', { name: 'Rejoin' }).click();
		await page.waitForFunction(() => window.__WINDOWS__.created.length === 1);
		assert.equal(
			(await windowsOf(page)).created[0].url,
			`/call?id=${CALL}&company=Revisione+sito&mode=audio`
		);
		await page.context().close();
	});
});

const pushRing = (message, email = 'anna@rossi.test') =>
	fetch(`${world.api}/__calls/push`, {
		method: 'POST',
		body: JSON.stringify({ email, message })
	}).then((r) => r.json());

describe('ring socket', () => {
	test('a ring opens the ringing panel once; ring-stop lets the same call ring again', async () => {
		seedCalls();
		const page = await pageFor('anna@rossi.test', '/app');
		// The socket is open once a push reaches it.
		await page.waitForFunction(() => true);
		let sent = 0;
		for (let i = 0; i < 150 && sent === 0; i += 1) {
			sent = (await pushRing('not json')).sent;
			if (!sent) await new Promise((r) => setTimeout(r, 100));
		}
		assert.equal(sent, 1);
		const ring = {
			t: 'ring',
			callId: CALL,
			until: Date.now() + 30_000,
			from: { name: 'Marta Team' },
			companyName: 'Rossi Arredamenti',
			mode: 'video'
		};
		await pushRing({ ...ring, callId: 'past', until: Date.now() - 1 });
		await pushRing(ring);
		await pushRing(ring);
		await page.waitForFunction(() => window.__WINDOWS__.created.length === 1);
		const [win] = (await windowsOf(page)).created;
		assert.equal(
			win.url,
			`/call?id=${CALL}&incoming=1&from=Marta+Team&company=Rossi+Arredamenti&mode=video`
		);
		assert.deepEqual(
			[win.width, win.height, win.resizable, win.alwaysOnTop, win.minWidth, win.minHeight],
			[380, 240, false, true, 360, 220]
		);
		// The panel closes; ring-stop forgets the call, so it may ring again.
		await page.evaluate(() => (window.__WINDOWS__.labels = ['main']));
		await pushRing({ t: 'ring-stop', callId: CALL, reason: 'answered' });
		await pushRing(ring);
		await page.waitForFunction(() => window.__WINDOWS__.created.length === 2);
		// A ring while the call window is open hands it over and focuses it.
		await pushRing({ ...ring, callId: '0123abcd-0000-4000-8000-000000000002' });
		await page.waitForFunction(() =>
			window.__WINDOWS__.commands.some((c) => c.cmd === 'set_focus' && c.label === 'call')
		);
		assert.equal((await windowsOf(page)).created.length, 2);
		await page.context().close();
	});

	test('calls-changed re-reads the live calls into the calls bar', async () => {
		seedCalls();
		const page = await pageFor('anna@rossi.test', '/app');
		let sent = 0;
		for (let i = 0; i < 150 && sent === 0; i += 1) {
			sent = (await pushRing('not json')).sent;
			if (!sent) await new Promise((r) => setTimeout(r, 100));
		}
		world.standIn.state.app.calls.list = [
			call({ kind: 'ring', status: 'live', startedAt: now(), title: 'Nuova' })
		];
		await pushRing({ t: 'calls-changed' });
		await page.getByTestId('calls-bar').filter({ hasText: 'Nuova' }).waitFor({ timeout: 10_000 });
		await page.context().close();
	});
});
