// The builder's native commands as the core answers them, inside the page, for
// the builder's browser suite: the project commands over an in-memory tree of
// folders with the core's texts, `claude_run` replaying scripted runs (each
// may leave files such as ".quilo/ask.json" behind before it exits), and the
// preview commands with a channel the test drives. Added with
// `page.addInitScript(fakeBuilder, setup)` after the fake shell.
//
// window.__BUILDER__: { folders, runs, stops, replies, previews, previewStops,
//   reveals, opened, status, servers, trashError }.
// A reply: { lines: [stream line objects], files: { rel: text }, exit: code, hold }.
// A held run exits when the test calls `__BUILDER__.finish(index)`.

/** Init script; `setup`: { claudeStatus, servers, replies, folders }. */
export function fakeBuilder(setup = {}) {
	const fake = window.__QUILO_FAKE__;
	const ROOT = '/home/test/Quilo';
	const b = {
		folders: setup.folders ?? {},
		runs: [],
		stops: [],
		replies: setup.replies ?? [],
		previews: [],
		previewStops: [],
		running: {},
		reveals: [],
		opened: [],
		status: setup.claudeStatus ?? { installed: true, loggedIn: true, version: '2.0.0' },
		servers: setup.servers ?? [],
		trashError: null
	};
	window.__BUILDER__ = b;

	// The core's folder-name rule: letters, numbers, space, "-" and "_" stay.
	const folderName = (text) => {
		const kept = [...text].map((c) => (/[\p{Alphabetic}\p{N} _-]/u.test(c) ? c : ' ')).join('');
		const name = [...kept.replace(/ +/gu, ' ').trim()].slice(0, 60).join('');
		return name === '' ? 'Progetto' : name;
	};
	const folder = (path) => {
		const files = b.folders[path];
		if (!files) throw `progetto non valido: ${path}`;
		return files;
	};
	const managed = (rel) =>
		rel === 'CLAUDE.md' || rel.startsWith('.quilo/') || rel.startsWith('.claude/skills/');
	const plain = (rel) =>
		rel !== '' && !rel.startsWith('/') && rel.split('/').every((p) => p && p !== '.' && p !== '..');

	fake.handle('project_list', () =>
		Object.entries(b.folders)
			.filter(([, files]) => typeof files['.quilo/project.json'] === 'string')
			.map(([path, files]) => [path, files['.quilo/project.json']])
	);
	fake.handle('project_create', ({ company, name }) => {
		const base = `${ROOT}/${folderName(company)}/${folderName(name)}`;
		let path = base;
		for (let n = 2; b.folders[path]; n++) path = `${base} ${n}`;
		b.folders[path] = {};
		return path;
	});
	fake.handle('project_read', ({ path, rel }) => {
		const files = folder(path);
		if (!plain(rel)) throw `percorso non valido: ${rel}`;
		return files[rel] ?? null;
	});
	fake.handle('project_write', (_args, request) => {
		if (!request.bytes) throw "expected the file's bytes";
		const path = decodeURIComponent(request.headers.get('x-path') ?? '');
		const rel = decodeURIComponent(request.headers.get('x-rel') ?? '');
		const files = folder(path);
		if (!plain(rel) || !managed(rel)) throw `percorso non permesso: ${rel}`;
		files[rel] = rel.endsWith('.png')
			? `<${request.bytes.length} bytes>`
			: new TextDecoder().decode(request.bytes);
		return null;
	});
	fake.handle('project_notes', ({ path }) =>
		Object.entries(folder(path))
			.filter(([rel]) => /^\.quilo\/notes\/[^/]+\.json$/u.test(rel))
			.map(([rel, text]) => [rel.slice('.quilo/notes/'.length), text])
			.sort(([a], [b]) => (a < b ? -1 : 1))
	);
	fake.handle('project_remove', ({ path, rel }) => {
		const files = folder(path);
		if (!plain(rel) || !managed(rel)) throw `percorso non permesso: ${rel}`;
		delete files[rel];
		return null;
	});
	fake.handle('project_trash', ({ path }) => {
		folder(path);
		if (b.trashError) throw `non riesco a spostarlo nel Cestino: ${b.trashError}`;
		delete b.folders[path];
		return null;
	});

	fake.handle('claude_status', () => b.status);
	fake.handle('claude_mcp_servers', () => b.servers);
	fake.handle('claude_plugins', () => []);
	const exitRun = (run, code) => {
		if (run.ended) return;
		run.ended = true;
		fake.send(run.channel, JSON.stringify({ type: 'app.exit', code }));
	};
	const play = (run) => {
		const reply = run.reply;
		for (const line of reply.lines ?? []) fake.send(run.channel, JSON.stringify(line));
		Object.assign(folder(run.request.cwd), reply.files ?? {});
		exitRun(run, reply.exit ?? 0);
	};
	fake.handle('claude_run', ({ request, onEvent }) => {
		if (!b.status.installed) throw 'Claude Code non è installato su questo computer';
		const run = { request, channel: onEvent, reply: b.replies.shift() ?? {}, ended: false };
		b.runs.push(run);
		if (!run.reply.hold) setTimeout(() => play(run), 50);
		return b.runs.length;
	});
	b.finish = (index) => play(b.runs[index]);
	fake.handle('claude_stop', ({ id }) => {
		b.stops.push(id);
		const run = b.runs[id - 1];
		if (run) setTimeout(() => exitRun(run, 143), 20);
		return null;
	});

	fake.handle('preview_start', ({ path, kind, store, events }) => {
		folder(path);
		if (b.running[path]) throw "l'anteprima è già avviata";
		if (kind === 'shopify' && !store) throw 'serve il dominio .myshopify.com del negozio';
		b.previews.push({ path, kind, store: store ?? null });
		b.running[path] = events;
		return null;
	});
	fake.handle('preview_stop', ({ path }) => {
		b.previewStops.push(path);
		const channel = b.running[path];
		if (channel) {
			delete b.running[path];
			setTimeout(() => b.previewSend(channel, { code: null, stopped: true, type: 'exit' }), 20);
		}
		return null;
	});
	/** The core sending one preview event; an exit ends the folder's run. */
	b.previewSend = (channel, event) => fake.send(channel, JSON.stringify(event));
	b.previewEvent = (path, event) => {
		const channel = b.running[path];
		if (event.type === 'exit') delete b.running[path];
		b.previewSend(channel, event);
	};

	fake.handle('plugin:opener|reveal_item_in_dir', ({ path }) => (b.reveals.push(path), null));
	fake.handle('plugin:opener|open_url', ({ url }) => (b.opened.push(url), null));
}
