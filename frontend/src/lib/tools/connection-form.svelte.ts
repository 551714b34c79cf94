// The staff's connection settings of one activation: the form fills from every
// staff view and every save answer without overwriting what the staff is
// typing, a save sends the secret only when one was typed, and the tools'
// visibility changes show at once and go back when the server refuses.
import type { SetupPayload, ToolsApi } from './api';

export const FORM_FIELDS = ['url', 'auth', 'headerName', 'clientId', 'scope'] as const;
export type FormField = (typeof FORM_FIELDS)[number];
export type ConnectionSettings = Record<FormField, string>;

export interface AdminTool {
	name: string;
	title?: string;
	description?: string;
	visible: boolean;
	promptOnly: boolean;
}

const same = (a: unknown, b: unknown) =>
	a === b || (typeof a === 'object' && a !== null && JSON.stringify(a) === JSON.stringify(b));

/**
 * The form after the server's settings arrive: each field takes the server's
 * value unless the user changed it since the last base (a field being saved
 * that still holds the saved value counts as unchanged).
 */
export function mergeServerForm<T extends Record<string, unknown>>(
	form: T,
	server: T,
	base: T | null,
	saving: T | null
): T {
	if (!base) return { ...server };
	const merged = { ...form };
	for (const key of Object.keys(server) as (keyof T)[]) {
		const untouched = same(form[key], base[key]);
		const beingSaved = saving !== null && same(form[key], saving[key]);
		if (untouched || beingSaved) merged[key] = server[key];
	}
	return merged;
}

export function settingsOf(admin: Record<string, unknown>): ConnectionSettings {
	const text = (v: unknown) => (typeof v === 'string' ? v : '');
	return {
		url: text(admin.url),
		auth: text(admin.auth) || 'none',
		headerName: text(admin.headerName),
		clientId: text(admin.clientId),
		scope: text(admin.scope)
	};
}

export function adminTools(admin: Record<string, unknown> | undefined): AdminTool[] {
	const list = Array.isArray(admin?.tools) ? admin.tools : [];
	return list.flatMap((t) =>
		typeof t === 'object' && t !== null && typeof (t as { name?: unknown }).name === 'string'
			? [
					{
						name: (t as { name: string }).name,
						...(typeof (t as { title?: unknown }).title === 'string'
							? { title: (t as { title: string }).title }
							: {}),
						...(typeof (t as { description?: unknown }).description === 'string'
							? { description: (t as { description: string }).description }
							: {}),
						visible: (t as { visible?: unknown }).visible !== false,
						promptOnly: (t as { promptOnly?: unknown }).promptOnly === true
					}
				]
			: []
	);
}

export interface ConnectionFormDeps {
	api: Pick<ToolsApi, 'setup' | 'refresh' | 'visible' | 'promptOnly'>;
	reload: () => void;
	failureText: (error: unknown) => string;
	saved: (outcome: { error: string } | { oauth: true } | { tools: number }) => void;
	problem: (text: string) => void;
}

export class ConnectionForm {
	form: ConnectionSettings = $state(settingsOf({}));
	secret = $state('');
	saving = $state(false);
	tools: AdminTool[] = $state.raw([]);
	#base: ConnectionSettings | null = null;
	#beingSaved: ConnectionSettings | null = null;

	constructor(private readonly deps: ConnectionFormDeps) {}

	/** A staff view or a save answer: the settings and the tools of the server. */
	fill(admin: Record<string, unknown>): void {
		const server = settingsOf(admin);
		this.form = mergeServerForm(
			$state.snapshot(this.form) as ConnectionSettings,
			server,
			this.#base,
			this.#beingSaved
		);
		this.#base = server;
		this.tools = adminTools(admin);
	}

	async save(): Promise<void> {
		if (this.saving || this.form.url.trim() === '') return;
		this.saving = true;
		const secret = this.secret;
		const settings = $state.snapshot(this.form) as ConnectionSettings;
		this.#beingSaved = settings;
		const payload: SetupPayload = {
			url: settings.url.trim(),
			auth: settings.auth,
			headerName: settings.headerName.trim(),
			clientId: settings.clientId.trim(),
			scope: settings.scope.trim(),
			...(secret.trim() !== '' ? { secret: secret.trim() } : {})
		};
		try {
			const answer = await this.deps.api.setup(payload);
			if (this.secret === secret) this.secret = '';
			this.fill(answer.admin);
			this.#beingSaved = null;
			const connection = answer.admin.connection as { connected?: unknown } | undefined;
			if (answer.error) this.deps.saved({ error: answer.error });
			else if (connection && typeof connection === 'object' && connection.connected !== true)
				this.deps.saved({ oauth: true });
			else this.deps.saved({ tools: answer.tools });
			this.deps.reload();
		} catch (error) {
			this.#beingSaved = null;
			this.deps.problem(this.deps.failureText(error));
		} finally {
			this.saving = false;
		}
	}

	async refresh(): Promise<void> {
		if (this.saving) return;
		this.saving = true;
		try {
			await this.deps.api.refresh();
			this.deps.reload();
		} catch (error) {
			this.deps.problem(this.deps.failureText(error));
		} finally {
			this.saving = false;
		}
	}

	/** Ticking "visible": every tool visible is sent as null. */
	async setVisible(name: string, visible: boolean): Promise<void> {
		await this.#change(name, { visible }, (tools) => {
			const names = tools.filter((t) => t.visible).map((t) => t.name);
			return this.deps.api.visible(names.length === tools.length ? null : names);
		});
	}

	async setPromptOnly(name: string, promptOnly: boolean): Promise<void> {
		await this.#change(name, { promptOnly }, (tools) =>
			this.deps.api.promptOnly(tools.filter((t) => t.promptOnly).map((t) => t.name))
		);
	}

	async #change(
		name: string,
		patch: Partial<AdminTool>,
		send: (tools: AdminTool[]) => Promise<void>
	): Promise<void> {
		const before = this.tools;
		this.tools = before.map((t) => (t.name === name ? { ...t, ...patch } : t));
		try {
			await send(this.tools);
			this.deps.reload();
		} catch (error) {
			this.tools = before;
			this.deps.problem(this.deps.failureText(error));
		}
	}
}
