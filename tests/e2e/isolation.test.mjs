// Pages get only their own messages: channels and listeners belong to the
// document that registered them, a page that is not the app's gets nothing,
// and a link out of the app opens the user's browser instead of the window.
import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { callInPage, startApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';

let app;
let opened;
let server;
let foreign;

// A recording "browser": the default handler for http and https in the
// app's private XDG folders writes each address it is given to a file.
async function installBrowser(home, folders) {
	opened = join(home, 'opened');
	const handler = join(home, 'browser');
	await writeFile(handler, `#!/bin/sh\necho "$1" >> "${opened}"\n`);
	await chmod(handler, 0o755);
	const applications = join(folders.XDG_DATA_HOME, 'applications');
	await mkdir(applications, { recursive: true });
	await writeFile(
		join(applications, 'recording-browser.desktop'),
		`[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${handler} %u\n` +
			'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n'
	);
	await writeFile(
		join(folders.XDG_CONFIG_HOME, 'mimeapps.list'),
		'[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n' +
			'x-scheme-handler/https=recording-browser.desktop\n'
	);
}

// A page that defines a bridge of its own and records whatever the core
// hands it, numbered as the app's page numbered its callbacks.
const foreignPage = `<!doctype html><title>foreign</title><script>
window.received = [];
window.__QUILO_IPC__ = {
	register: () => 1,
	unregister: () => {},
	dispatch: (id, value) => window.received.push([id, value])
};
</script><p>foreign page</p>`;

before(async () => {
	server = createServer((_, response) => {
		response.writeHead(200, { 'Content-Type': 'text/html' });
		response.end(foreignPage);
	});
	await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
	foreign = `http://127.0.0.1:${server.address().port}/`;
	app = await startApp({
		prepare: installBrowser,
		env: { XDG_DATA_DIRS: '/usr/local/share:/usr/share', GTK_USE_PORTAL: '0' }
	});
});
after(async () => {
	await app?.stop();
	server?.close();
});

// A preview whose development server prints a numbered line every 20 ms and
// never ends: a channel that keeps sending while the page changes.
async function startTicker(name) {
	const created = await callInPage(app.session, `create project ${name}`, 'project_create', {
		company: 'Isolation',
		name
	});
	assert.equal(created.status, 200, JSON.stringify(created));
	const project = created.json;
	await writeFile(
		join(project, 'package.json'),
		JSON.stringify({
			name: 'ticker',
			private: true,
			scripts: { dev: `node -e "let i = 0; setInterval(() => console.log('tick-' + i++), 20)"` }
		})
	);
	await mkdir(join(project, 'node_modules'), { recursive: true });
	const started = await app.session.run(
		'start the ticking preview on channel 1',
		async (project) => {
			window.ticks = [];
			const id = window.__QUILO_IPC__.register((text) => window.ticks.push(JSON.parse(text)));
			const response = await fetch('ipc://localhost/preview_start', {
				method: 'POST',
				headers: { 'Content-Type': 'application/json' },
				body: JSON.stringify({ path: project, kind: 'node', events: `__CHANNEL__:${id}` })
			});
			return { id, ok: response.ok, text: await response.text() };
		},
		project
	);
	assert.equal(started.rejected, undefined, started.rejected);
	assert.ok(started.value.ok, started.value.text);
	await waitFor('the page receives ticks', () =>
		app.session.execute('count ticks', () =>
			window.ticks.some((m) => m.type === 'line' && m.text.startsWith('tick-'))
		)
	);
	return { project, id: started.value.id };
}

async function stopTicker(project) {
	await app.session.navigate('quilo://localhost/');
	await waitFor('the app page is back', () =>
		app.session.execute(
			'read the page',
			() => !!window.__QUILO_IPC__?.register && document.readyState === 'complete'
		)
	);
	const stopped = await callInPage(app.session, 'stop the preview', 'preview_stop', {
		path: project
	});
	assert.equal(stopped.status, 200, JSON.stringify(stopped));
}

describe('messages reach only the document that asked for them', () => {
	test('a foreign page in the window receives nothing of a running channel', async () => {
		const { project } = await startTicker('Foreign');
		await app.session.navigate(foreign);
		await waitFor('the foreign page is shown', () =>
			app.session.execute(
				'read the title',
				() => document.title === 'foreign' && document.readyState === 'complete'
			)
		);
		// Long enough for dozens of ticks to have been sent.
		const received = await app.session.run('wait, then read what the page got', async () => {
			await new Promise((resolve) => setTimeout(resolve, 1500));
			return window.received;
		});
		assert.deepEqual(received.value, []);
		await stopTicker(project);
	});

	test("a reloaded app page receives nothing of the old page's channels", async () => {
		const { project } = await startTicker('Reload');
		await app.session.execute('reload the page', () => {
			setTimeout(() => location.reload(), 50);
			return true;
		});
		await waitFor('the reloaded page is ready', () =>
			app.session.execute(
				'read the page',
				() => !window.ticks && !!window.__QUILO_IPC__ && document.readyState === 'complete'
			)
		);
		// Every delivery to the new page is seen here, whatever callback it names.
		const received = await app.session.run('watch every delivery, wait, read', async () => {
			const got = [];
			const bridge = window.__QUILO_IPC__;
			const dispatch = bridge.dispatch.bind(bridge);
			bridge.dispatch = (id, value) => {
				got.push([id, value]);
				return dispatch(id, value);
			};
			await new Promise((resolve) => setTimeout(resolve, 1500));
			return got.filter(([, value]) => String(value).includes('tick-'));
		});
		assert.deepEqual(received.value, []);
		await stopTicker(project);
	});
});

describe('links out of the app', () => {
	test('a link to an outside page opens the browser and the window stays', async () => {
		const target = `${foreign}from-a-link`;
		await app.session.run(
			'click a link to an outside page',
			(target) => {
				const link = document.createElement('a');
				link.href = target;
				link.textContent = 'outside';
				document.body.append(link);
				link.click();
				return true;
			},
			target
		);
		await waitFor('the browser is asked to open the page', async () => {
			const text = await readFile(opened, 'utf8').catch(() => '');
			return text.split('\n').includes(target);
		});
		const page = await app.session.execute('read where the window is', () => location.href);
		assert.ok(page.startsWith('quilo://localhost/'), `the window went to ${page}`);
	});
});
