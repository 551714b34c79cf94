// The native archive as the screens meet it, answered inside the page: every
// `archivio_*` command from seedable data, with the core's own refusal texts,
// beside the fake core of harness.mjs. Installed with
//
//   await page.addInitScript(fakeArchive, setup);
//
// after openPage(). `setup` (all optional):
//   status       the status record; `supported: false` gives the build without
//                the archive (install and start refuse, as the core does)
//   install      { version, outdated, steps }: what an install leaves behind
//   stepMs       how long each progress step lasts (default 60)
//   notebooks    the engine's notebooks ([] for none); documents: the list
//   texts        { id: text } for "/text" and the search; viewers: { id: record }
//   files        { id: [bytes] } for `archivio_file`
//   addErrors    { fileName: error } for paths refused by the engine
//   chat         { lines: [stream lines], holdId, revealed: {text, hidden} }; with
//                holdId the run id is answered only once `chat.releaseId` is set
//   local        { events: [local chat events] }
//   sync         { synced, ticket }
//   claude       the answer of `claude_status` ({ installed, loggedIn })
//   fail         { command: text } makes a command refuse with that text; for
//                `archivio_api` the key is "METHOD /path" (a path prefix works)
// The page can read and change it all through `window.__ARCHIVE__`.
export function fakeArchive(setup) {
	const fake = window.__QUILO_FAKE__;
	const OFF = "Il motore dell'Vavezoru è spento";
	const UNAVAILABLE = "L'Vavezoru non è disponibile su questo computer";
	const status = {
		supported: true,
		version: null,
		outdated: false,
		modelsReady: false,
		running: false,
		audioReady: false,
		ramGb: 16,
		localReady: false,
		localOn: false,
		syncOn: false,
		...(setup.status ?? {})
	};
	const state = {
		status,
		notebooks: setup.notebooks ?? [{ id: 'nb1', name: 'Archivio' }],
		documents: structuredClone(setup.documents ?? []),
		texts: { ...(setup.texts ?? {}) },
		viewers: { ...(setup.viewers ?? {}) },
		files: { ...(setup.files ?? {}) },
		addErrors: { ...(setup.addErrors ?? {}) },
		chat: { lines: [], holdId: false, releaseId: false, ...(setup.chat ?? {}) },
		local: { events: [], ...(setup.local ?? {}) },
		sync: { synced: 0, ticket: 'ticket-123', joined: [], ...(setup.sync ?? {}) },
		fail: { ...(setup.fail ?? {}) },
		stops: [],
		forgotten: [],
		autotagged: [],
		added: [],
		runs: [],
		nextId: 1
	};
	window.__ARCHIVE__ = state;
	const wait = (ms) => new Promise((ok) => setTimeout(ok, ms));
	const failing = (cmd) => {
		if (cmd in state.fail) throw state.fail[cmd];
	};
	const running = () => {
		if (!status.running) throw OFF;
	};
	const handle = (cmd, fn) =>
		fake.handle(cmd, async (args, request) => {
			failing(cmd);
			return fn(args ?? {}, request);
		});
	const kindOf = (name) => {
		const ext = name.split('.').pop().toLowerCase();
		if (ext === 'pdf' || ext === 'docx' || ext === 'md' || ext === 'txt') return ext;
		if (['png', 'jpg', 'jpeg', 'webp'].includes(ext)) return 'image';
		if (['mp3', 'm4a', 'wav', 'ogg', 'flac', 'aiff'].includes(ext)) return 'audio';
		if (['mp4', 'mov'].includes(ext)) return 'video';
		return 'txt';
	};
	const baseName = (path) => path.split(/[/\\]/).pop();
	async function progress(channel, steps) {
		for (const step of steps) {
			fake.send(channel, step);
			await wait(setup.stepMs ?? 60);
		}
	}

	handle('archivio_status', () => ({ ...status }));
	handle('archivio_install', async (a) => {
		if (!status.supported) throw UNAVAILABLE;
		const mb = 1_048_576;
		await progress(
			a.onProgress,
			setup.install?.steps ?? [
				{ done: 0, total: 40 * mb, what: 'engine' },
				{ done: 20 * mb, total: 40 * mb, what: 'engine' },
				{ done: 100 * mb, total: 400 * mb, what: 'model' },
				{ done: 400 * mb, total: 400 * mb, what: 'model' }
			]
		);
		status.version = setup.install?.version ?? '1.0.0';
		status.outdated = setup.install?.outdated ?? false;
		status.modelsReady = true;
		return null;
	});
	handle('archivio_install_audio', async (a) => {
		if (!status.supported) throw UNAVAILABLE;
		await progress(a.onProgress, [
			{ done: 300 * 1_048_576, total: 600 * 1_048_576, what: 'audio' }
		]);
		status.audioReady = true;
		return null;
	});
	handle('archivio_install_local', async (a) => {
		await progress(a.onProgress, [{ done: 7 * 1_048_576, total: 14 * 1_048_576, what: 'local' }]);
		status.localReady = true;
		return null;
	});
	handle('archivio_start', () => {
		if (!status.supported) throw UNAVAILABLE;
		if (!status.version) throw "il motore dell'Vavezoru non è installato";
		status.running = true;
		return null;
	});
	handle('archivio_stop', () => ((status.running = false), null));
	handle('archivio_use_local', (a) => {
		if (a.on && !status.localReady) throw 'Il modello sul computer non è scaricato';
		status.localOn = a.on === true;
		status.running = false;
		return null;
	});
	handle('archivio_use_sync', (a) => {
		status.syncOn = a.on === true;
		status.running = false;
		return null;
	});
	handle('archivio_remove', (a) => {
		status.running = false;
		status.version = null;
		status.modelsReady = false;
		status.audioReady = false;
		if (a.data) state.documents = [];
		state.removed = a.data === true;
		return null;
	});

	handle('archivio_api', (a) => {
		running();
		const { method, path, body } = a;
		if (typeof path !== 'string' || !path.startsWith('/api/') || path.includes('..'))
			throw 'percorso non valido';
		for (const key of Object.keys(state.fail))
			if (`${method} ${path}`.startsWith(key) && key.includes(' ')) throw state.fail[key];
		const url = new URL(path, 'http://engine');
		const parts = url.pathname.split('/').slice(2).map(decodeURIComponent);
		const doc = (id) => {
			const found = state.documents.find((d) => String(d.id) === id);
			if (!found) throw 'archivio: 404 Not Found';
			return found;
		};
		const route =
			parts[0] === 'sync'
				? `${method} ${parts.join('/')}`
				: `${method} ${parts[0]}${parts.length > 2 ? `/:/${parts[2]}` : parts.length > 1 ? '/:' : ''}`;
		switch (route) {
			case 'GET notebooks':
				return state.notebooks;
			case 'GET notebooks/:/documents':
				return state.documents;
			case 'POST notebooks/:/paths':
				return (body?.paths ?? []).map((path) => {
					const name = baseName(path);
					if (state.addErrors[name]) return { path, error: state.addErrors[name] };
					const id = `new-${state.nextId++}`;
					state.added.push(path);
					state.documents.push({
						id,
						title: name,
						kind: kindOf(name),
						status: 'ready',
						summary: 'Added here.',
						tags: [],
						orig_path: path,
						added_at: Math.floor(Date.now() / 1000)
					});
					return { path, document_id: id };
				});
			case 'POST notebooks/:/links': {
				const id = `link-${state.nextId++}`;
				state.documents.push({
					id,
					title: body?.url,
					kind: 'link',
					status: 'ready',
					summary: 'A page.',
					tags: [],
					orig_path: body?.url,
					added_at: Math.floor(Date.now() / 1000)
				});
				return { document_id: id };
			}
			case 'GET documents/:/viewer': {
				const d = doc(parts[1]);
				return (
					state.viewers[d.id] ?? {
						source: d.orig_path ?? null,
						has_file: false,
						canonical_text: null
					}
				);
			}
			case 'GET documents/:/text':
				return { text: state.texts[doc(parts[1]).id] ?? '' };
			case 'DELETE documents/:':
				doc(parts[1]);
				state.documents = state.documents.filter((d) => String(d.id) !== parts[1]);
				return null;
			case 'GET search': {
				const q = (url.searchParams.get('q') ?? '').toLowerCase();
				return Object.entries(state.texts)
					.filter(([, text]) => text.toLowerCase().includes(q))
					.map(([id, text]) => ({ chunk: { document_id: id, text } }));
			}
			case 'GET sync':
				return { synced: state.sync.synced };
			case 'POST sync/invite':
				return { ticket: state.sync.ticket };
			case 'POST sync/join':
				state.sync.joined.push(body?.ticket);
				return null;
			default:
				throw 'archivio: 404 Not Found';
		}
	});
	handle('archivio_file', (a) => {
		running();
		if (!/^[A-Za-z0-9-]+$/.test(a.id ?? '')) throw 'documento non valido';
		const bytes = state.files[a.id];
		if (!bytes) throw 'archivio: 404 Not Found';
		return new Uint8Array(bytes);
	});
	handle('archivio_add_file', (_a, request) => {
		running();
		if (!request.bytes) throw "expected the file's bytes";
		const name = decodeURIComponent(request.headers.get('x-file-name') ?? '');
		const tags = JSON.parse(decodeURIComponent(request.headers.get('x-tags') ?? '[]'));
		state.added.push({
			name,
			tags,
			language: request.headers.get('x-language'),
			size: request.bytes.length
		});
		return null;
	});
	handle('archivio_autotag', (a) => {
		running();
		state.autotagged.push(a);
		return false;
	});
	handle('archivio_autotag_stop', () => null);

	// Claude questions: the stream fixture's lines follow the run id on the channel.
	handle('archivio_chat', async (a) => {
		running();
		const id = state.runs.length + 1;
		state.runs.push(a.run);
		while (state.chat.holdId && !state.chat.releaseId) await wait(20);
		const lines = [...state.chat.lines];
		(async () => {
			for (const line of lines) {
				await wait(40);
				if (state.stops.includes(id)) break;
				fake.send(a.onEvent, typeof line === 'string' ? line : JSON.stringify(line));
			}
			if (state.stops.includes(id))
				fake.send(a.onEvent, JSON.stringify({ type: 'app.exit', code: null }));
		})();
		return id;
	});
	handle('archivio_reveal', (a) => {
		const revealed = state.chat.revealed;
		if (revealed) return revealed;
		return { text: a.text, hidden: 0 };
	});
	handle('archivio_forget', (a) => (state.forgotten.push(a.conversation), null));
	handle('archivio_local_chat', async (a) => {
		running();
		state.localAsked = { notebook: a.notebook, question: a.question, chat: a.chat ?? null };
		for (const event of state.local.events) {
			await wait(30);
			fake.send(a.onEvent, event);
		}
		return null;
	});
	handle('archivio_local_chat_stop', () => null);
	fake.handle(
		'claude_status',
		() => setup.claude ?? { installed: true, loggedIn: true, version: '2.1.0' }
	);
	fake.handle('claude_stop', (a) => (state.stops.push(a.id), null));
}
