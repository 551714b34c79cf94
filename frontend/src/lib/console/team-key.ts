// The team key that seals credentials for the staff: the one in-memory store
// of the page, with its cryptography. The credentials block and its panel take
// `teamKeyStore` from here.
import { adminApi } from '$lib/frame/services.svelte';
import { platformCrypto } from './team-key-crypto';
import { TeamKeyStore } from './team-key-store.svelte';

export * from './team-key-crypto';
export { TeamKeyStore, WRONG_PASSPHRASE, type TeamKeyApi } from './team-key-store.svelte';

export const teamKeyStore = new TeamKeyStore({
	api: {
		teamKeys: () => adminApi.teamKeys(),
		createTeamKey: (publicKey, wrapped) => adminApi.createTeamKey(publicKey, wrapped)
	},
	crypto: platformCrypto()
});
