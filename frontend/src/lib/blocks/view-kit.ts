// What every block view sets up: its item store, its block's requests bound
// to the company, instance and key, and the failure toasts.
import { actionFailed } from '$lib/frame/failure';
import { blocksEnv } from './env';
import { ItemStore } from './item-store.svelte';
import type { BlockViewProps } from './registry';

export function viewKit(props: () => BlockViewProps) {
	const env = blocksEnv();
	const at = () => {
		const p = props();
		return [p.companyId, p.instance, p.data.block.key] as const;
	};
	const store = new ItemStore({
		items: () => props().data.items,
		actor: () => ({ role: props().data.role, me: props().data.me }),
		onchange: () => props().onchange(),
		failed: (error) => actionFailed(error)
	});
	return {
		env,
		store,
		create: (data: unknown, position?: number) => env.api.create(...at(), data, position),
		update: (id: string, patch: unknown) => env.api.update(...at(), id, patch),
		remove: (id: string) => env.api.remove(...at(), id),
		at
	};
}
