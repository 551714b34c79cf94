// The IPC scheme end to end in the real app: commands called from its start
// page as the front end calls them, a channel, events, and the refusals for
// frames and foreign pages.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { callInPage, startApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';

let app;
before(async () => {
	app = await startApp();
});
after(async () => app?.stop());

describe('commands', () => {
	test('a JSON command answers application/json', async () => {
		const answer = await callInPage(app.session, 'call app_profile', 'app_profile', {});
		assert.equal(answer.status, 200);
		assert.match(answer.type, /^application\/json/);
		assert.equal(answer.json, null);
	});

	test('a raw-bytes command reads its x- headers', async () => {
		const bytes = [0, 1, 2, 250, 255, 10, 13];
		const answer = await callInPage(app.session, 'call save_download', 'save_download', bytes, {
			'x-file-name': encodeURIComponent('résumé 1.bin')
		});
		assert.equal(answer.status, 200, JSON.stringify(answer));
		assert.equal(answer.json, join(app.home, 'Downloads', 'résumé 1.bin'));
		assert.deepEqual([...(await readFile(answer.json))], bytes);
	});

	test('errors come back as plain text with status 400', async () => {
		const cases = [
			['an unknown command', 'no_such_command', {}, 'Command no_such_command not found'],
			['a raw command given JSON', 'save_download', { name: 'x' }, "expected the file's bytes"]
		];
		for (const [name, cmd, body, text] of cases) {
			const answer = await callInPage(app.session, `call ${cmd}`, cmd, body);
			assert.equal(answer.status, 400, name);
			assert.match(answer.type, /^text\/plain/, name);
			assert.equal(answer.text, text, name);
		}
	});
});

describe('channels and events', () => {
	test('a channel delivers many messages in order', async () => {
		const created = await callInPage(app.session, 'create a project', 'project_create', {
			company: 'E2E',
			name: 'Lines'
		});
		assert.equal(created.status, 200, JSON.stringify(created));
		const project = created.json;
		const count = 400;
		await writeFile(
			join(project, 'package.json'),
			JSON.stringify({
				name: 'lines',
				private: true,
				scripts: { dev: `node -e "for (let i = 0; i < ${count}; i++) console.log('line-' + i)"` }
			})
		);
		await mkdir(join(project, 'node_modules'), { recursive: true });

		const answer = await app.session.run(
			'stream the preview output over a channel',
			async (project) => {
				const messages = [];
				let finished;
				const done = new Promise((resolve) => (finished = resolve));
				const id = window.__QUILO_IPC__.register((text) => {
					const message = JSON.parse(text);
					messages.push(message);
					if (message.type === 'exit') finished();
				});
				const response = await fetch('ipc://localhost/preview_start', {
					method: 'POST',
					headers: { 'Content-Type': 'application/json' },
					body: JSON.stringify({ path: project, kind: 'node', events: `__CHANNEL__:${id}` })
				});
				if (!response.ok) return { failed: await response.text() };
				await Promise.race([done, new Promise((r) => setTimeout(r, 45_000))]);
				window.__QUILO_IPC__.unregister(id);
				return { messages };
			},
			project
		);
		assert.equal(answer.rejected, undefined, answer.rejected);
		assert.equal(answer.value.failed, undefined, answer.value.failed);
		const { messages } = answer.value;
		assert.equal(messages.at(-1)?.type, 'exit', 'the last message is the exit');
		const lines = messages
			.filter((m) => m.type === 'line' && m.text.startsWith('line-'))
			.map((m) => m.text);
		assert.deepEqual(
			lines,
			Array.from({ length: count }, (_, i) => `line-${i}`)
		);
	});

	test('an event emitted by the page comes back to its listener, emit_to only to its window', async () => {
		const answer = await app.session.run('listen, emit and emit_to', async () => {
			const post = async (cmd, args) => {
				const response = await fetch(`ipc://localhost/${encodeURIComponent(cmd)}`, {
					method: 'POST',
					headers: { 'Content-Type': 'application/json' },
					body: JSON.stringify(args)
				});
				if (!response.ok) throw `${cmd}: ${await response.text()}`;
				return response.json();
			};
			const received = [];
			const handler = window.__QUILO_IPC__.register((event) => received.push(event));
			// Events reach a page in the order they were sent: once a sentinel
			// sent after them is heard, anything that was going to arrive has.
			const heard = (mark) =>
				received.some((e) => e.event === 'e2e-sentinel' && e.payload === mark);
			const settle = async (mark) => {
				await post('plugin:event|emit', { event: 'e2e-sentinel', payload: mark });
				const deadline = Date.now() + 10_000;
				while (!heard(mark) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
				if (!heard(mark)) throw `sentinel ${mark} did not arrive`;
			};
			const eventId = await post('plugin:event|listen', {
				event: 'e2e-ping',
				target: null,
				handler
			});
			const sentinelId = await post('plugin:event|listen', {
				event: 'e2e-sentinel',
				target: null,
				handler
			});
			await post('plugin:event|emit', { event: 'e2e-ping', payload: { n: 1 } });
			await post('plugin:event|emit_to', { target: 'call', event: 'e2e-ping', payload: { n: 2 } });
			await post('plugin:event|emit_to', { target: 'main', event: 'e2e-ping', payload: { n: 3 } });
			await settle(1);
			await post('plugin:event|unlisten', { event: 'e2e-ping', eventId });
			await post('plugin:event|emit', { event: 'e2e-ping', payload: { n: 4 } });
			await settle(2);
			await post('plugin:event|unlisten', { event: 'e2e-sentinel', eventId: sentinelId });
			window.__QUILO_IPC__.unregister(handler);
			return received.map((e) => [e.event, e.payload]);
		});
		assert.equal(answer.rejected, undefined, answer.rejected);
		assert.deepEqual(answer.value, [
			['e2e-ping', { n: 1 }],
			['e2e-ping', { n: 3 }],
			['e2e-sentinel', 1],
			['e2e-sentinel', 2]
		]);
	});
});

describe('refusals', () => {
	test('a page in a frame gets no command answered', async () => {
		const frames = [
			['an app page in a frame', { src: '/app' }],
			['an inline frame document', { srcdoc: '<p>frame</p>' }]
		];
		for (const [name, attributes] of frames) {
			const answer = await app.session.run(
				`call a command from ${name}`,
				async (attributes) => {
					const frame = document.createElement('iframe');
					Object.assign(frame, attributes);
					const loaded = new Promise((resolve) =>
						frame.addEventListener('load', resolve, { once: true })
					);
					document.body.append(frame);
					await loaded;
					try {
						const response = await frame.contentWindow.fetch('ipc://localhost/app_profile', {
							method: 'POST',
							headers: { 'Content-Type': 'application/json' },
							body: '{}'
						});
						return { status: response.status, text: await response.text() };
					} catch (error) {
						return { threw: String(error) };
					} finally {
						frame.remove();
					}
				},
				attributes
			);
			assert.equal(answer.rejected, undefined, `${name}: ${answer.rejected}`);
			assert.notEqual(
				answer.value.status,
				200,
				`${name} was answered: ${JSON.stringify(answer.value)}`
			);
		}
	});

	test('a foreign page has no bridge and gets no command answered', async () => {
		const server = createServer((_, response) => {
			response.writeHead(200, { 'Content-Type': 'text/html' });
			response.end('<!doctype html><title>foreign</title><p>foreign page</p>');
		});
		await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
		const foreign = `http://127.0.0.1:${server.address().port}/`;
		try {
			await app.session.navigate(foreign);
			await waitFor('the foreign page is shown', () =>
				app.session.execute(
					'read the title',
					() => document.readyState === 'complete' && document.title === 'foreign'
				)
			);
			const answer = await app.session.run('call a command from the foreign page', async () => {
				const bridge = typeof window.__QUILO_IPC__;
				try {
					const response = await fetch('ipc://localhost/app_profile', {
						method: 'POST',
						headers: { 'Content-Type': 'application/json' },
						body: '{}'
					});
					return { bridge, status: response.status };
				} catch (error) {
					return { bridge, threw: String(error) };
				}
			});
			assert.equal(answer.value.bridge, 'undefined');
			assert.notEqual(answer.value.status, 200, `answered: ${JSON.stringify(answer.value)}`);
		} finally {
			server.close();
		}
	});
});
