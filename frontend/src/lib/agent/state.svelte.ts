// The console's state: the loaded view of one agent, its load error and the
// chosen tab. Loads are counted so that the answer of an older load (another
// activation, an earlier reload) never replaces a newer one, and every time
// the view changes `version` goes up so that a failed change can tell whether
// anything landed after it.
import type { AgentView } from './types';

export interface ViewSource {
	view(co: string, inst: string): Promise<AgentView>;
	admin(co: string, inst: string): Promise<AgentView>;
}

export class AgentConsoleState {
	view: AgentView | null = $state(null);
	error: string | null = $state(null);
	tab = $state('overview');
	companyId = $state('');
	instance = $state('');
	role: 'admin' | 'client' = $state('client');
	/** Goes up whenever the view is replaced or changed. */
	version = 0;
	private loads = 0;

	constructor(private source: ViewSource) {}

	/** Opens another agent: forgets the shown one at once. */
	open(companyId: string, instance: string, role: 'admin' | 'client'): Promise<void> {
		this.companyId = companyId;
		this.instance = instance;
		this.role = role;
		this.view = null;
		this.error = null;
		this.version += 1;
		return this.load();
	}

	async load(): Promise<void> {
		const mine = ++this.loads;
		const { companyId: co, instance: inst } = this;
		try {
			let view =
				this.role === 'admin'
					? await this.source.admin(co, inst)
					: await this.source.view(co, inst);
			if (view?.role === 'admin' && !('draft' in view) && mine === this.loads)
				view = await this.source.admin(co, inst);
			if (mine !== this.loads) return;
			if (typeof view !== 'object' || view === null) throw new Error(String(view));
			this.view = view;
			this.error = null;
			this.version += 1;
		} catch (error) {
			if (mine !== this.loads) return;
			this.error = error instanceof Error ? error.message : String(error);
		}
	}

	/** Marks a change applied to the view in place. */
	touched(): number {
		this.version += 1;
		return this.version;
	}
}
